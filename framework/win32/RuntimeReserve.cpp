// Linked into each module hosts load and unload (Zarvo.dll, the AAX adapter): the C++ runtime
// is linked into the module, and its reserve for throwing exceptions when memory runs out (about
// 73 KB, taken as the module loads) is never given back by the runtime itself. Each unload would
// leave one behind; this gives it back as the module's static objects end (the loader's thread,
// as the module unloads, when no code of the module runs any more).
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

struct RuntimeReserve {
    ~RuntimeReserve() { __gnu_cxx::__freeres(); }
};
const RuntimeReserve kRuntimeReserve;

}  // namespace
