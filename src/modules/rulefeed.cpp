#include "modules/python.h"
// Python's header must come first.
#include "scripts/factory.h"
#include "scripts/key.h"
#include "scripts/loader.h"

namespace tesmar {
namespace {

PyObject* load(PyObject*, PyObject* arguments, PyObject* keywords) {
  const char* names[] = {"script_path", "pubkey_hex", "now", nullptr};
  std::string path;
  const char* pubkey_hex = nullptr;
  PyObject* given_now = Py_None;
  if (!PyArg_ParseTupleAndKeywords(arguments, keywords, "O&s|O", const_cast<char**>(names),
                                   python::to_path, &path, &pubkey_hex, &given_now)) {
    return nullptr;
  }
  const double now = given_now == Py_None ? Clock().now() : PyFloat_AsDouble(given_now);
  if (PyErr_Occurred()) return nullptr;

  PyObject* list = python::call([&] {
    const scripts::Script script = scripts::load(scripts::SCHEMA, path, pubkey_hex, now);
    return Json(JsonArray{script.values, script.report.json()});
  });
  PyObject* pair = list ? PyList_AsTuple(list) : nullptr;
  Py_XDECREF(list);
  return pair;
}

PyObject* fetch_script(PyObject*, PyObject* arguments, PyObject* keywords) {
  const char* names[] = {"url", "timeout", nullptr};
  const char* url = nullptr;
  double timeout = scripts::FETCH_TIMEOUT.count();
  if (!PyArg_ParseTupleAndKeywords(arguments, keywords, "s|d", const_cast<char**>(names), &url,
                                   &timeout)) {
    PyErr_Clear();
    return Py_NewRef(Py_None);
  }
  return python::call([&] { return Json(scripts::fetch_script(url, Seconds(timeout))); });
}

PyMethodDef functions[] = {
    {"load", python::with_keywords(load), METH_VARARGS | METH_KEYWORDS,
     "load(script_path, pubkey_hex, now=None): the effective values and the load report."},
    {"fetch_script", python::with_keywords(fetch_script), METH_VARARGS | METH_KEYWORDS,
     "fetch_script(url, timeout=5.0): the document, not yet verified, or None. Never raises."},
    {},
};

PyModuleDef definition{PyModuleDef_HEAD_INIT, "rulefeed",
                       "The download app's signed parameter script.", 0, functions};

bool add_constant(PyObject* module, const char* name, const Json& value) {
  PyObject* object = python::to_python(value);
  const bool added = PyModule_AddObjectRef(module, name, object) == 0;
  Py_XDECREF(object);
  return added;
}

}  // namespace
}  // namespace tesmar

PyMODINIT_FUNC PyInit_rulefeed() {
  using namespace tesmar;
  PyObject* module = PyModule_Create(&definition);
  if (module && !(add_constant(module, "FACTORY", scripts::FACTORY) &&
                  add_constant(module, "SCRIPT_PUBKEY", scripts::script_pubkey()))) {
    Py_CLEAR(module);
  }
  return module;
}
