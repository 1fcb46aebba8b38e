# The whole test suite again, built with AddressSanitizer and UBSan in a
# build directory of its own (below the outer one, so the two never share
# files), run with its own ctest.  The benchmarks, which no test runs, are
# not built there.
#
#   cmake -DSOURCE=src -DBUILD=dir -DPRELOAD=keep_loaded.so -DSUPP=lsan.supp
#         -P sanitizer_suite.cmake
# The CPUs this process may use (cmake's own count ignores the affinity).
execute_process(COMMAND nproc OUTPUT_VARIABLE jobs OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT jobs)
  set(jobs 2)
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -DVOSKA_SANITIZE=ON
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOSKA_BENCHMARKS=OFF
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sanitizer build: configure failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} -j${jobs} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sanitizer build: build failed")
endif()

# Any sanitizer report fails the test that shows it: UBSan aborts (the build
# does not recover), ASan and LSan end the process with an error status.
# keep_loaded.so is preloaded into every process; it comes before the ASan
# runtime, which is harmless here as it defines nothing ASan intercepts.
# intercept_tls_get_addr=0: GCC 12's runtime guesses the bounds of a block
# of dynamic TLS from the two words before it on the heap ("glibc >=2.19
# suspected"); in voska-render that guess has read {0x7f6, 0x1800001102},
# and the leak checker's tracer then died scanning it ("Tracer caught signal
# 11"), depending only on where things lay in memory.  Memory errors are
# caught as before; the leak checker scans the heap, the stacks and static
# TLS, only no longer blocks of dynamic TLS.
set(asan "$ENV{ASAN_OPTIONS}:verify_asan_link_order=0:detect_stack_use_after_return=1")
string(APPEND asan ":intercept_tls_get_addr=0")
set(lsan "$ENV{LSAN_OPTIONS}:suppressions=${SUPP}:print_suppressions=0")
set(ubsan "$ENV{UBSAN_OPTIONS}:print_stacktrace=1")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LD_PRELOAD=${PRELOAD} ASAN_OPTIONS=${asan}
          LSAN_OPTIONS=${lsan} UBSAN_OPTIONS=${ubsan}
          ${CMAKE_CTEST_COMMAND} --test-dir ${BUILD} -j${jobs} --timeout 600
          --output-on-failure
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sanitizer build: tests failed")
endif()
