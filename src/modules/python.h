// What the extension modules share. They use only the limited API of CPython 3.11, so one binary
// loads in every later version.
#pragma once

#define Py_LIMITED_API 0x030B0000
#define PY_SSIZE_T_CLEAN
#include <memory>

#include <Python.h>

#include "base/error.h"
#include "base/json.h"
#include "base/text.h"

namespace tesmar::python {

// Runs C++ work while other Python threads go on.
template <class Work>
auto without_gil(Work work) {
  const std::unique_ptr<PyThreadState, void (*)(PyThreadState*)> released(PyEval_SaveThread(),
                                                                          PyEval_RestoreThread);
  return work();
}

// Turns a C++ exception into a RuntimeError.
template <class Body>
PyObject* guarded(Body body) {
  try {
    return body();
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, valid_utf8(describe(error)).c_str());
    return nullptr;
  }
}

inline PyObject* to_python(const Json& value) {
  PyObject* json = PyImport_ImportModule("json");
  if (!json) return nullptr;
  PyObject* object = PyObject_CallMethod(json, "loads", "s", dump_json(value).c_str());
  Py_DECREF(json);
  return object;
}

// The Python result of C++ work that gives a Json.
template <class Work>
PyObject* call(Work work) {
  return guarded([&] { return to_python(without_gil(work)); });
}

// A function that takes keywords, as a method table wants it.
inline PyCFunction with_keywords(PyCFunctionWithKeywords function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// The "O&" converter from a str or a path object to a std::string.
inline int to_path(PyObject* object, void* path) {
  PyObject* bytes = nullptr;
  if (!PyUnicode_FSConverter(object, &bytes)) return 0;
  *static_cast<std::string*>(path) = PyBytes_AsString(bytes);
  Py_DECREF(bytes);
  return 1;
}

}  // namespace tesmar::python
