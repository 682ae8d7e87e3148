# Runs the demonstration in an empty folder, with HOME and no XDG folders,
# and fails when it wrote anything outside its output folder.
#   cmake -DDEMO=<vxdemo> -DWORK=<scratch folder> -P VxDemoOutputCheck.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=VXDEMO_OUT --unset=TINTORA_SPECIAL_FOLDER_ROOT --unset=XDG_CONFIG_HOME
          --unset=XDG_DATA_HOME --unset=XDG_CACHE_HOME --unset=XDG_STATE_HOME "HOME=${WORK}/home" "${DEMO}"
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vxdemo failed (${rc}):\n${out}")
endif()
file(GLOB_RECURSE written LIST_DIRECTORIES false RELATIVE "${WORK}" "${WORK}/*")
set(outside "")
foreach(f IN LISTS written)
  if(NOT f MATCHES "^vxdemo-out/")
    list(APPEND outside "${f}")
  endif()
endforeach()
if(outside)
  message(FATAL_ERROR "vxdemo wrote outside its output folder: ${outside}")
endif()
if(NOT written)
  message(FATAL_ERROR "vxdemo wrote nothing")
endif()
file(REMOVE_RECURSE "${WORK}")
