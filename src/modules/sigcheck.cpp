#include "modules/python.h"
// Python's header must come first.
#include "scripts/signature.h"

namespace tesmar {
namespace {

std::string_view view(const Py_buffer& buffer) {
  return {static_cast<const char*>(buffer.buf), static_cast<size_t>(buffer.len)};
}

PyObject* verify(PyObject*, PyObject* arguments, PyObject* keywords) {
  const char* names[] = {"pub", "msg", "signature", nullptr};
  Py_buffer pub, msg, signature;
  if (!PyArg_ParseTupleAndKeywords(arguments, keywords, "y*y*y*", const_cast<char**>(names), &pub,
                                   &msg, &signature)) {
    PyErr_Clear();
    return PyBool_FromLong(false);
  }
  PyObject* valid = python::guarded(
      [&] { return PyBool_FromLong(scripts::verify(view(pub), view(msg), view(signature))); });
  for (Py_buffer* buffer : {&pub, &msg, &signature}) PyBuffer_Release(buffer);
  return valid;
}

PyObject* selftest(PyObject*, PyObject*) {
  try {
    scripts::selftest();
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_AssertionError, error.what());
    return nullptr;
  }
  PySys_WriteStdout("ed25519 selftest ok: RFC8032 向量 + 防篡改 + 畸形输入 全过\n");
  return Py_NewRef(Py_None);
}

PyMethodDef functions[] = {
    {"verify", python::with_keywords(verify), METH_VARARGS | METH_KEYWORDS,
     "verify(pub, msg, signature): whether the bytes hold a valid signature. Never raises."},
    {"_selftest", selftest, METH_NOARGS, "Checks verify against the vector of RFC 8032."},
    {},
};

PyModuleDef definition{PyModuleDef_HEAD_INIT, "sigcheck", "Ed25519 verification.", 0, functions};

}  // namespace
}  // namespace tesmar

PyMODINIT_FUNC PyInit_sigcheck() {
  return PyModule_Create(&tesmar::definition);
}
