#include "modules/python.h"
// Python's header must come first.
#include "hub/hub.h"
#include "platform/system.h"

namespace tesmar {
namespace {

PyObject* hub_main(PyObject*, PyObject*) {
  return python::call([] {
    hub::run_hub(own_module_file().parent_path().parent_path());
    return Json();
  });
}

PyMethodDef functions[] = {
    {"main", hub_main, METH_NOARGS, "Runs the hub until SIGINT or SIGTERM."},
    {},
};

PyModuleDef definition{PyModuleDef_HEAD_INIT, "hubrelay", "The Tesmar hub.", 0, functions};

}  // namespace
}  // namespace tesmar

PyMODINIT_FUNC PyInit_hubrelay() {
  return PyModule_Create(&tesmar::definition);
}
