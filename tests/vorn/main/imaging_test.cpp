// The refused imaging entry points: GL_INVALID_OPERATION with the name each one reports.
#include <gtest/gtest.h>

#include <string>

#include "ff_fixture.h"

namespace {

using Imaging = FFTest;

struct refusal {
    void (*call)();
    const char *message;
};

// Plain entries report their own name; the bounded queries report their unbounded form,
// except glGetnColorTableARB.
const refusal kRefusals[] = {
    {[] { _vorn_ColorTable(GL_COLOR_TABLE, GL_RGBA, 4, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }, "glColorTable"},
    {[] { _vorn_ConvolutionParameterf(GL_CONVOLUTION_1D, GL_CONVOLUTION_BORDER_MODE, 0.0f); }, "glConvolutionParameterf"},
    {[] { _vorn_ResetMinmax(GL_MINMAX); }, "glResetMinmax"},
    {[] { _vorn_GetnColorTableARB(GL_COLOR_TABLE, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr); }, "glGetnColorTableARB"},
    {[] { _vorn_GetnHistogramARB(GL_HISTOGRAM, GL_FALSE, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr); }, "glGetHistogram"},
    {[] { _vorn_GetnSeparableFilterARB(GL_SEPARABLE_2D, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr, 0, nullptr, nullptr); },
     "glGetSeparableFilter"},
};

TEST_F(Imaging, EveryEntryRefusesWithItsName) {
    ff_context c;
    for (const refusal &r : kRefusals) {
        r.call();
        EXPECT_EQ(c.take_error(), GL_INVALID_OPERATION) << r.message;
        EXPECT_EQ(c.last_message, r.message);
    }
}

}  // namespace
