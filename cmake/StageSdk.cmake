# cmake -DBUILD_DIR=B -DPREFIX=P -DSTAMP=F -P StageSdk.cmake
# Installs the SDK component of build B into P quietly (its file list goes to
# P.log), then touches F. Only files that differ are copied.
execute_process(
  COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component sdk --prefix ${PREFIX}
  OUTPUT_FILE ${PREFIX}.log
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Staging the Velmora SDK into ${PREFIX} failed:\n${errors}")
endif()
file(TOUCH ${STAMP})
