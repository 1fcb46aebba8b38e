# The packaging tests' fixture, made afresh in OUT:
#   OUT/first/           scripts/package --nocheck: the source package, both
#                        .debs, .buildinfo and .changes
#   OUT/second/elsewhere/  the same again, built in another place at
#                        another time: it must match byte for byte
#   OUT/root/            both packages unpacked (dpkg-deb -x), as installed
#   OUT/destdir/         `cmake --install` of BUILD with DESTDIR and a prefix
#                        whose name needs quoting everywhere
#
#   cmake -DSOURCE=clone -DBUILD=build-dir -DOUT=dir -P make_package.cmake
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_FILE "${OUT}/${what}.log"
                  ERROR_FILE "${OUT}/${what}.err")
  if(NOT rc EQUAL 0)
    file(READ "${OUT}/${what}.err" err)
    message(FATAL_ERROR "${what} failed (${rc}):\n${err}")
  endif()
endfunction()

# The maintainer and the build options left to their defaults.
set(plain env -u DEBEMAIL -u DEBFULLNAME -u EMAIL -u DEB_BUILD_OPTIONS -u DEB_BUILD_PROFILES)
run(first ${plain} "${SOURCE}/scripts/package" --out "${OUT}/first" --nocheck)

# Again, in another place (so another build path) in another time zone,
# some seconds later.
run(second ${plain} TZ=Pacific/Kiritimati "${SOURCE}/scripts/package"
    --out "${OUT}/second/elsewhere" --nocheck)

file(GLOB debs "${OUT}/first/*.deb")
foreach(deb ${debs})
  if(NOT deb MATCHES "-dbgsym_")
    run(unpack dpkg-deb -x "${deb}" "${OUT}/root")
  endif()
endforeach()

# The prefix the tests expect (package_files.cpp); its ";" would split a
# list, so not through run().
set(odd_prefix "/opt/it's a \"voska\" $x; -n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${OUT}/destdir"
                        ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${odd_prefix}"
                OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
