// Named temporaries: a process-wide switch, so it has a program of its own.
#include "ir_test_util.h"

namespace {

using IrTemporaryNames = IrTest;

TEST_F(IrTemporaryNames, TemporariesKeepNamesOnceAsked) {
    EXPECT_STREQ(var(&glsl_type_float, "t", ir_var_temporary)->name, "compiler_temp");
    ir_set_temporaries_keep_names();
    ir_set_temporaries_keep_names();  // once set it stays set
    EXPECT_EQ(ir_temporaries_keep_names.load(), 1);
    EXPECT_STREQ(var(&glsl_type_float, "t", ir_var_temporary)->name, "t");
    EXPECT_STREQ(var(&glsl_type_float, nullptr, ir_var_temporary)->name, "compiler_temp");
    EXPECT_STREQ(var(&glsl_type_float, ir_compiler_temp_name, ir_var_temporary)->name, "compiler_temp");
}

}  // namespace
