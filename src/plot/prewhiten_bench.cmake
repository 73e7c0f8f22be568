# The prewhitening's benchmark (bench/prewhiten_bench.cpp), included from
# bench/CMakeLists.txt: built when the companion is, as build/bench/prewhiten_bench.
if(TARGET dftplotcore)
  add_executable(prewhiten_bench ${CMAKE_SOURCE_DIR}/bench/prewhiten_bench.cpp)
  target_link_libraries(prewhiten_bench PRIVATE dftplotcore)
endif()
