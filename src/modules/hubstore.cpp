#include "modules/python.h"
// Python's header must come first.
#include "platform/system.h"
#include "store/stats.h"

namespace tesmar {
namespace {

struct DatabaseObject {
  PyObject head;
  store::Database* db;
};

store::Database*& database_of(PyObject* self) {
  return reinterpret_cast<DatabaseObject*>(self)->db;
}

PyObject* create(PyTypeObject* type, PyObject* arguments, PyObject* keywords) {
  return python::guarded([&]() -> PyObject* {
    std::string path = store::Database::default_path(own_module_file().parent_path().parent_path());
    char* names[] = {const_cast<char*>("db_path"), nullptr};
    if (!PyArg_ParseTupleAndKeywords(arguments, keywords, "|O&", names, python::to_path, &path)) {
      return nullptr;
    }
    auto db = python::without_gil([&] { return std::make_unique<store::Database>(path); });
    PyObject* self = PyType_GenericAlloc(type, 0);
    if (self) database_of(self) = db.release();
    return self;
  });
}

void destroy(PyObject* self) {
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(self));
  delete database_of(self);
  PyObject_Free(self);
  Py_DECREF(type);
}

template <auto Query>
PyObject* ask(PyObject* self, PyObject*) {
  return python::call([&] { return Json(Query(*database_of(self))); });
}

PyMethodDef methods[] = {
    {"version", ask<store::version>, METH_NOARGS, "The schema version of the file."},
    {"stats", ask<store::stats>, METH_NOARGS, "Today's captures and the size of each state."},
    {},
};

PyType_Slot slots[] = {{Py_tp_new, reinterpret_cast<void*>(create)},
                       {Py_tp_dealloc, reinterpret_cast<void*>(destroy)},
                       {Py_tp_methods, methods},
                       {}};

PyType_Spec database_type{"hubstore.Database", sizeof(DatabaseObject), 0, Py_TPFLAGS_DEFAULT,
                          slots};

PyModuleDef definition{PyModuleDef_HEAD_INIT, "hubstore", "The Tesmar store."};

}  // namespace
}  // namespace tesmar

PyMODINIT_FUNC PyInit_hubstore() {
  PyObject* module = PyModule_Create(&tesmar::definition);
  PyObject* type = module ? PyType_FromSpec(&tesmar::database_type) : nullptr;
  if (!type || PyModule_AddObjectRef(module, "Database", type) < 0) Py_CLEAR(module);
  Py_XDECREF(type);
  return module;
}
