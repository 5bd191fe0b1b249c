"""Python client of the kvauto automation layer (ctypes over libkvauto.so, no compiled part).

    import kvauto
    r = kvauto.Dispatch("KelvoReport.GenerateReport")
    r.FileName = "order.rpt"
    r.AddVariable("IDDOC", 15, 1)
    r.ResultFileName = "out.sf"
    r.Execute()

Attributes are properties; members that are methods come back as callables. A failed call
raises KvError carrying the status code and the text the server gave. The library is found
through $KVAUTO_LIB, next to this file, in the package's library folder (installed
from the package) or on the loader's search path.
"""

import ctypes
import os
import datetime

__all__ = ["Dispatch", "KvError", "register", "unregister"]

KV_VT_EMPTY, KV_VT_NULL, KV_VT_I2, KV_VT_I4, KV_VT_R8 = 0, 1, 2, 3, 5
KV_VT_DATE, KV_VT_STR, KV_VT_DISPATCH, KV_VT_BOOL, KV_VT_I8 = 7, 8, 9, 11, 20
METHOD, PROPERTYGET, PROPERTYPUT = 1, 2, 4
E_MEMBERNOTFOUND = -2147352573  # 0x80020003


class KvError(Exception):
    """A failed automation call: status (signed 32-bit) and text."""

    def __init__(self, status, text):
        super().__init__(text)
        self.status = status
        self.text = text

    def __str__(self):
        return "%s (0x%08X)" % (self.text, self.status & 0xFFFFFFFF)


class _Value(ctypes.Union):
    _fields_ = [("i2", ctypes.c_int16), ("i4", ctypes.c_int32), ("i8", ctypes.c_int64),
                ("r8", ctypes.c_double), ("boolVal", ctypes.c_int16),
                ("str", ctypes.c_void_p), ("ptr", ctypes.c_void_p)]


class _Variant(ctypes.Structure):
    _fields_ = [("vt", ctypes.c_uint16), ("reserved", ctypes.c_uint16 * 3), ("u", _Value)]


class _ErrorInfo(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int32), ("source", ctypes.c_void_p),
                ("description", ctypes.c_void_p)]


def _load():
    names = []
    if os.environ.get("KVAUTO_LIB"):
        names.append(os.environ["KVAUTO_LIB"])
    here = os.path.dirname(os.path.abspath(__file__))
    names.append(os.path.join(here, "libkvauto.so"))
    # Installed from the package: this file is in <prefix>/lib/python3/dist-packages and the
    # library in <prefix>/lib/zentra.
    names.append(os.path.normpath(os.path.join(here, "..", "..", "zentra", "libkvauto.so")))
    names.append("libkvauto.so")
    last = None
    for name in names:
        try:
            return ctypes.CDLL(name)
        except OSError as e:
            last = e
    raise OSError("libkvauto.so not found (set KVAUTO_LIB): %s" % last)


_lib = _load()
_P = ctypes.c_void_p
_lib.kv_str_alloc.restype = _P
_lib.kv_str_alloc.argtypes = [_P, ctypes.c_uint32]
_lib.kv_str_free.argtypes = [_P]
_lib.kv_str_len.restype = ctypes.c_uint32
_lib.kv_str_len.argtypes = [_P]
_lib.kv_status_text.restype = ctypes.c_char_p
_lib.kv_status_text.argtypes = [ctypes.c_int32]
_lib.kv_variant_clear.argtypes = [ctypes.POINTER(_Variant)]
_lib.kv_errorinfo_clear.argtypes = [ctypes.POINTER(_ErrorInfo)]
_lib.kv_create_object.restype = ctypes.c_int32
_lib.kv_create_object.argtypes = [ctypes.c_char_p, ctypes.POINTER(_P), ctypes.POINTER(_ErrorInfo)]
_lib.kv_register_server.restype = ctypes.c_int32
_lib.kv_register_server.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(_ErrorInfo)]
_lib.kv_dispatch_release.restype = ctypes.c_uint32
_lib.kv_dispatch_release.argtypes = [_P]
_lib.kv_dispatch_get_id.restype = ctypes.c_int32
_lib.kv_dispatch_get_id.argtypes = [_P, _P, ctypes.c_uint32, ctypes.POINTER(ctypes.c_int32)]
_lib.kv_dispatch_invoke.restype = ctypes.c_int32
_lib.kv_dispatch_invoke.argtypes = [_P, ctypes.c_int32, ctypes.c_uint16, ctypes.POINTER(_Variant),
                                    ctypes.c_uint32, ctypes.POINTER(_Variant),
                                    ctypes.POINTER(_ErrorInfo), ctypes.POINTER(ctypes.c_uint32)]

_EPOCH = datetime.datetime(1899, 12, 30)


def _new_str(text):
    data = text.encode("utf-16-le", "surrogatepass")
    n = len(data) // 2
    buf = ctypes.create_string_buffer(data, len(data) + 2)
    s = _lib.kv_str_alloc(buf, n)
    if n and not s:
        raise MemoryError("kv_str_alloc")
    return s


def _read_str(p):
    if not p:
        return ""
    n = _lib.kv_str_len(p)
    return ctypes.string_at(p, n * 2).decode("utf-16-le", "surrogatepass")


def _to_variant(value, v):
    """Fills v (owned by the layer afterwards) from a Python value."""
    if value is None:
        v.vt = KV_VT_NULL
    elif isinstance(value, bool):
        v.vt, v.u.boolVal = KV_VT_BOOL, -1 if value else 0
    elif isinstance(value, int):
        if -2**31 <= value < 2**31:
            v.vt, v.u.i4 = KV_VT_I4, value
        else:
            v.vt, v.u.i8 = KV_VT_I8, value
    elif isinstance(value, float):
        v.vt, v.u.r8 = KV_VT_R8, value
    elif isinstance(value, datetime.datetime):
        v.vt, v.u.r8 = KV_VT_DATE, (value - _EPOCH).total_seconds() / 86400.0
    elif isinstance(value, (str, os.PathLike)):
        v.vt, v.u.str = KV_VT_STR, _new_str(os.fspath(value))
    else:
        raise TypeError("kvauto cannot pass a %s" % type(value).__name__)


def _from_variant(v):
    vt = v.vt
    if vt == KV_VT_EMPTY or vt == KV_VT_NULL:
        return None
    if vt == KV_VT_I2:
        return v.u.i2
    if vt == KV_VT_I4:
        return v.u.i4
    if vt == KV_VT_I8:
        return v.u.i8
    if vt == KV_VT_R8:
        return v.u.r8
    if vt == KV_VT_BOOL:
        return v.u.boolVal != 0
    if vt == KV_VT_DATE:
        return _EPOCH + datetime.timedelta(days=v.u.r8)
    if vt == KV_VT_STR:
        return _read_str(v.u.str)
    raise TypeError("kvauto cannot return a value of type %d" % vt)


def _failure(status, err, name):
    text = _read_str(err.description) if err.description else ""
    if not text:
        text = "%s: %s" % (_lib.kv_status_text(status).decode(), name)
    _lib.kv_errorinfo_clear(ctypes.byref(err))
    return KvError(status, text)


class _Method:
    def __init__(self, obj, name):
        self._obj, self._name = obj, name

    def __call__(self, *args):
        return self._obj._invoke(self._name, METHOD | PROPERTYGET, args)

    def __repr__(self):
        return "<kvauto method %s>" % self._name


class Dispatch:
    """A late-bound object created by its ProgID through the class registry."""

    def __init__(self, prog_id):
        d = _P()
        err = _ErrorInfo()
        st = _lib.kv_create_object(prog_id.encode(), ctypes.byref(d), ctypes.byref(err))
        if st < 0:
            raise _failure(st, err, prog_id)
        _lib.kv_errorinfo_clear(ctypes.byref(err))
        object.__setattr__(self, "_d", d.value)
        object.__setattr__(self, "_ids", {})

    def _id(self, name):
        ids = self._ids
        if name not in ids:
            data = name.encode("utf-16-le")
            buf = ctypes.create_string_buffer(data, len(data) + 2)
            i = ctypes.c_int32()
            st = _lib.kv_dispatch_get_id(self._d, buf, len(data) // 2, ctypes.byref(i))
            if st < 0:
                raise KvError(st, "%s: %s" % (_lib.kv_status_text(st).decode(), name))
            ids[name] = i.value
        return ids[name]

    def _invoke(self, name, flags, args):
        if not self._d:
            raise KvError(-2147467261, "the object was released")
        dispid = self._id(name)
        argv = (_Variant * max(len(args), 1))()
        try:
            for k, a in enumerate(args):
                _to_variant(a, argv[k])
            result = _Variant()
            err = _ErrorInfo()
            arg_err = ctypes.c_uint32()
            st = _lib.kv_dispatch_invoke(self._d, dispid, flags, argv, len(args),
                                         ctypes.byref(result), ctypes.byref(err),
                                         ctypes.byref(arg_err))
            if st < 0:
                raise _failure(st, err, name)
            _lib.kv_errorinfo_clear(ctypes.byref(err))
            try:
                return _from_variant(result)
            finally:
                _lib.kv_variant_clear(ctypes.byref(result))
        finally:
            for k in range(len(args)):
                _lib.kv_variant_clear(ctypes.byref(argv[k]))

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        try:
            return self._invoke(name, PROPERTYGET, ())
        except KvError as e:
            if e.status == E_MEMBERNOTFOUND:  # a method: call it later
                return _Method(self, name)
            raise

    def __setattr__(self, name, value):
        self._invoke(name, PROPERTYPUT, (value,))

    def release(self):
        """Lets go of the object now (otherwise when the Python object is collected)."""
        if self._d:
            _lib.kv_dispatch_release(self._d)
            object.__setattr__(self, "_d", None)

    def __del__(self):
        try:
            self.release()
        except Exception:
            pass


def _register(path, undo):
    err = _ErrorInfo()
    st = _lib.kv_register_server(os.fsencode(path), 1 if undo else 0, ctypes.byref(err))
    if st < 0:
        raise _failure(st, err, path)
    _lib.kv_errorinfo_clear(ctypes.byref(err))


def register(path):
    """Registers a server library (its DllRegisterServer)."""
    _register(path, False)


def unregister(path):
    """Unregisters a server library (its DllUnregisterServer)."""
    _register(path, True)
