# Installs the selector component into a fresh prefix, with a fresh home and no display, and
# checks that the installed module got registered; a staged install (DESTDIR) registers nothing.
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DPROGRAM_DIR=<program folder below the prefix> -P InstallCheck.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
set(ENV{HOME} "${WORK_DIR}/home")
set(ENV{XDG_CONFIG_HOME} "${WORK_DIR}/home/.config")
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{DESTDIR})
set(store "${WORK_DIR}/home/.config/Orvalen/classes.ini")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component Busdial --prefix "${WORK_DIR}/prefix"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install failed: ${status}")
endif()
if(NOT EXISTS "${store}")
  message(FATAL_ERROR "the install registered nothing")
endif()
file(READ "${store}" text)
string(FIND "${text}" "@=${WORK_DIR}/prefix/${PROGRAM_DIR}/libBusdial.so\n" at)
if(at LESS 0)
  message(FATAL_ERROR "the installed module is not the registered one:\n${text}")
endif()

file(REMOVE "${store}")
set(ENV{DESTDIR} "${WORK_DIR}/stage")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component Busdial --prefix /opt/vantrel
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${WORK_DIR}/stage/opt/vantrel/${PROGRAM_DIR}/libBusdial.so")
  message(FATAL_ERROR "staged install failed: ${status}")
endif()
if(EXISTS "${store}")
  message(FATAL_ERROR "a staged install must not register the staging path")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
