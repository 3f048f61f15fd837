# The fixtures of the install tests, run by CTest:
#   cmake -DWHAT=stage -DBUILD=<build dir> -DOUT=<folder> -P Stage.cmake    cmake --install into OUT (DESTDIR)
#   cmake -DWHAT=package -DBUILD=<build dir> -DOUT=<folder> -P Stage.cmake  cpack -G DEB into OUT
# OUT is made afresh each time, so no file of an earlier run is checked.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
if(WHAT STREQUAL "stage")
  set(ENV{DESTDIR} ${OUT})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
elseif(WHAT STREQUAL "package")
  get_filename_component(cmake_dir ${CMAKE_COMMAND} DIRECTORY)
  execute_process(COMMAND ${cmake_dir}/cpack --config ${BUILD}/CPackConfig.cmake -G DEB -B ${OUT}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # Only the package stays: its staging copy of every program is large.
  file(REMOVE_RECURSE ${OUT}/_CPack_Packages)
else()
  message(FATAL_ERROR "Stage.cmake: WHAT is stage or package")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${WHAT} failed (${result}):\n${output}")
endif()
