// The web engine's graphics set-up: which GL counts as drawing on the processor.
#include <gtest/gtest.h>

#include "platform/web/WebEngineContext.h"

TEST(WebEngineContextTest, RendererNamesOfGLThatDrawsOnTheProcessorAreKnown)
{
    struct Case {
        const char *renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 Software Rasterizer", true},
        {"Google SwiftShader", true},
        {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)", true},
        {"GDI Generic", true},
        {"", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WebEngineContext::isSoftwareRenderer(QString::fromLatin1(c.renderer)), c.software) << c.renderer;
    }
}
