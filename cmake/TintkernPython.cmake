# Finds the interpreter, headers and pybind11 the Python module is built
# with; sets TINTKERN_PYTHON_FOUND (off in the sanitizer and fuzz builds: an
# instrumented module does not load into a plain interpreter).  Debian's
# interpreter comes first when it has numpy: a python3 earlier on PATH (a
# pyenv build, a virtual environment) may lack numpy and Debian's pybind11
# and pytest.  Python3_EXECUTABLE given on the command line wins.
set(TINTKERN_PYTHON_FOUND OFF)
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  execute_process(COMMAND /usr/bin/python3 -c "import numpy"
    RESULT_VARIABLE tintkern_numpy_missing OUTPUT_QUIET ERROR_QUIET)
  if(tintkern_numpy_missing EQUAL 0)
    set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "Python interpreter of the module and its tests")
  endif()
endif()
find_package(Python3 COMPONENTS Interpreter Development.Module QUIET)
if(Python3_Interpreter_FOUND AND Python3_Development.Module_FOUND AND
   NOT (TINTKERN_SANITIZE OR TINTKERN_TSAN OR TINTKERN_FUZZ))
  find_package(pybind11 CONFIG QUIET)
  if(pybind11_FOUND)
    set(TINTKERN_PYTHON_FOUND ON)
  endif()
endif()
