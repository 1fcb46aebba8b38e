# The packaging tests' fixture, made afresh in OUT:
#   OUT/voska_VERSION_ARCH.deb  from CPack, as scripts/package makes it
#   OUT/root/                   that package unpacked (dpkg-deb -x)
#   OUT/destdir/                `cmake --install` with DESTDIR and a prefix
#                               whose name needs quoting everywhere
#
#   cmake -DBUILD=build-dir -DOUT=dir -P make_package.cmake
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")

execute_process(COMMAND cpack -G DEB -B "${OUT}" --config "${BUILD}/CPackConfig.cmake"
                WORKING_DIRECTORY "${BUILD}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed")
endif()
file(GLOB debs "${OUT}/*.deb")
list(LENGTH debs n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "cpack made ${n} packages: ${debs}")
endif()
file(REMOVE_RECURSE "${OUT}/_CPack_Packages")

execute_process(COMMAND dpkg-deb -x ${debs} "${OUT}/root" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -x failed")
endif()

# The prefix the tests expect (test_launcher.cpp).
set(odd_prefix "/opt/it's a \"voska\" $x; -n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${OUT}/destdir"
                        ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${odd_prefix}"
                OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
