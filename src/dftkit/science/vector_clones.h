// The mark of a function compiled for AVX2 and for plain x86-64.
#pragma once

/// Put before a function's definition: the function is compiled twice, for
/// AVX2 and for plain x86-64, and a resolver picks one when the program is
/// loaded, before any other code runs. Under ThreadSanitizer that resolver
/// would run instrumented before the sanitizer's runtime is up and crash, so
/// a ThreadSanitizer build (__SANITIZE_THREAD__) keeps the plain one alone.
/// DFT_VECTOR_CLONES void chunkSums(...) { ... }
/// DFT_WIDE_VECTOR_CLONES adds an AVX-512 version, for loops that gain from
/// eight lanes, under the same rule.
#if defined(__SANITIZE_THREAD__)
#define DFT_VECTOR_CLONES
#define DFT_WIDE_VECTOR_CLONES
#else
#define DFT_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#define DFT_WIDE_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif
