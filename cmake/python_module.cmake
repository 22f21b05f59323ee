# Finds the interpreter the Python module is built for: the first of
# Python3_EXECUTABLE (when given), python3 on the path and /usr/bin/python3
# that can import pybind11, whose CMake files then come from that same
# installation. Sets UCV_PYTHON_EXECUTABLE, UCV_PYBIND11_DIR and
# UCV_PYBIND11_FOUND.
set(UCV_PYBIND11_FOUND OFF)
if(NOT CMAKE_CROSSCOMPILING)
  set(ucv_candidates)
  if(Python3_EXECUTABLE)
    list(APPEND ucv_candidates ${Python3_EXECUTABLE})
  endif()
  find_program(UCV_PATH_PYTHON3 python3)
  if(UCV_PATH_PYTHON3)
    list(APPEND ucv_candidates ${UCV_PATH_PYTHON3})
  endif()
  list(APPEND ucv_candidates /usr/bin/python3)
  foreach(ucv_candidate IN LISTS ucv_candidates)
    if(EXISTS ${ucv_candidate})
      execute_process(COMMAND ${ucv_candidate} -c "import pybind11; print(pybind11.get_cmake_dir())"
        RESULT_VARIABLE ucv_status OUTPUT_VARIABLE ucv_dir ERROR_QUIET
        OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(ucv_status EQUAL 0 AND IS_DIRECTORY "${ucv_dir}")
        set(UCV_PYTHON_EXECUTABLE ${ucv_candidate})
        set(UCV_PYBIND11_DIR ${ucv_dir})
        set(UCV_PYBIND11_FOUND ON)
        break()
      endif()
    endif()
  endforeach()
endif()
if(UCV_PYBIND11_FOUND)
  message(STATUS "Python module: pybind11 in ${UCV_PYBIND11_DIR} for ${UCV_PYTHON_EXECUTABLE}")
else()
  message(STATUS "Python module: no interpreter with pybind11 (python3-pybind11); not built")
endif()
