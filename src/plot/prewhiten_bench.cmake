# The prewhitening's benchmark (bench/prewhiten_bench.cpp), included from
# bench/CMakeLists.txt: built when the companion is, as build/bench/prewhiten_bench.
if(TARGET dftkitcore)
  add_executable(prewhiten_bench ${CMAKE_SOURCE_DIR}/bench/prewhiten_bench.cpp)
  target_link_libraries(prewhiten_bench PRIVATE dftkitcore)
endif()
