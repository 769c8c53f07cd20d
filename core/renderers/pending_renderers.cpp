// Kinds 3 to 5 (windowless VMR-7, VMR-9 and the enhanced video renderer) are not built yet: their
// objects exist so the factory's table and fallback work, and their Attach fails, which leaves a
// channel with the default video sink. The windowless renderer work replaces this file.
#include "renderers/renderer_factory.h"

#include <new>

#include "base/status.h"

namespace strevo {
namespace {

// Every operation behaves as on an object whose interfaces are missing.
class CPendingRenderer : public CInertVideoRenderer {
public:
    int32_t IsReady() override { return 0; }
    int32_t Attach(GstBin *, StrevoWindow, GstPad *, const char *) override { return E_FAIL_; }
    int32_t OnGraphBuilt(GstBin *) override { return 0; }
};

class VMR7Windowless final : public CPendingRenderer {};
class VMR9Windowless final : public CPendingRenderer {};
class CEVR final : public CPendingRenderer {};

}  // namespace

CVideoRenderer *NewVMR7Windowless() { return new (std::nothrow) VMR7Windowless(); }
CVideoRenderer *NewVMR9Windowless() { return new (std::nothrow) VMR9Windowless(); }
CVideoRenderer *NewEVR() { return new (std::nothrow) CEVR(); }

}  // namespace strevo
