#include "modules/python.h"
// Python's header must come first.
#include "fetch/app.h"
#include "platform/system.h"

namespace tesmar {
namespace {

PyObject* app_main(PyObject*, PyObject*) {
  return python::call([] {
    fetch::run_app(own_module_file().parent_path());
    return Json();
  });
}

PyMethodDef functions[] = {
    {"main", app_main, METH_NOARGS, "Runs the app until the user quits, SIGINT or SIGTERM."},
    {},
};

PyModuleDef definition{PyModuleDef_HEAD_INIT, "fetchdesk", "The Tesmar download app.", 0,
                       functions};

}  // namespace
}  // namespace tesmar

PyMODINIT_FUNC PyInit_fetchdesk() {
  return PyModule_Create(&tesmar::definition);
}
