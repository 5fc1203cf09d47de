// Program listings and shader dumps: texts of registers and operands, the instruction
// printers, program, parameter and summary listings, and the per-shader dump files.
#include "vorn/program/prog_print.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "gl/vorn_gl.h"
#include "glsl/glsl_shader_object.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/prog_instruction.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_statevars.h"

namespace {

// Turns program instructions, registers and parameter lists into text for streams and per-shader
// dump files. Small helpers build the text of a register, swizzle, mask or condition, the
// instruction writer joins them into a line, and the listing functions loop over instructions or
// parameters. Many helpers return a pointer into a thread-local buffer of their own, so a result
// must be printed before the same helper runs again on that thread. Indentation is carried by
// return value: the instruction writer takes the current indent and returns the one for the next
// line. Debug mode prints raw file labels and indices, while assembly mode prints names that can
// depend on the program's target and parameter list.
constexpr uint32_t CONDITION_COUNT = 9;
// Condition codes start at 1, so code c is found at c - 1: code 1 is GT and code 9 is FL. The
// order must follow the codes.
constexpr const char *condition_names[CONDITION_COUNT] = {"GT", "EQ", "LT", "UN", "GE", "LE", "NE", "TR", "FL"};
// Indexed by swizzle selector: 0 to 3 give x, y, z, w, while 4 prints 0 and 5 prints 1.
constexpr char component_letters[] = "xyzw01!?";

// Attribute names: fixed names, then runs of indexed or spelled-out names.
enum class name_form : uint8_t { fixed, indexed, spelled };
// Covers the indices from first up to, but not including, first + count. The form decides how text
// and index are joined.
struct name_run {
    uint32_t first, count;
    name_form form;
    const char *text;  // fixed: the name; indexed: the prefix before "[%u]"; spelled: the prefix before "(%s)"
};
// The runs cover indices 0 to 32 without gaps. Index 20 falls in the last run and reads
// vertex.attrib[3]. A changed run must keep its neighbours' first values in step, because the
// first match wins.
constexpr name_run vertex_inputs[] = {
    {0, 1, name_form::fixed, "vertex.position"},     {1, 1, name_form::fixed, "vertex.weight"},
    {2, 1, name_form::fixed, "vertex.normal"},       {3, 1, name_form::fixed, "vertex.color.primary"},
    {4, 1, name_form::fixed, "vertex.color.secondary"}, {5, 1, name_form::fixed, "vertex.fogcoord"},
    {6, 2, name_form::spelled, "vertex."},           {8, 8, name_form::indexed, "vertex.texcoord"},
    {16, 1, name_form::spelled, "vertex."},          {17, 16, name_form::indexed, "vertex.attrib"},
};
// Covers 0 to 57; index 57 reads fragment.varying[31].
constexpr name_run fragment_inputs[] = {
    {0, 1, name_form::fixed, "fragment.position"},   {1, 1, name_form::fixed, "fragment.color.primary"},
    {2, 1, name_form::fixed, "fragment.color.secondary"}, {3, 1, name_form::fixed, "fragment.fogcoord"},
    {4, 8, name_form::indexed, "fragment.texcoord"}, {12, 14, name_form::spelled, "fragment."},
    {26, 32, name_form::indexed, "fragment.varying"},
};
// Has the same varying range as the fragment inputs, 26 to 57, so an index there gets the same
// number in both listings.
constexpr name_run vertex_outputs[] = {
    {0, 1, name_form::fixed, "result.position"},     {1, 1, name_form::fixed, "result.color.primary"},
    {2, 1, name_form::fixed, "result.color.secondary"}, {3, 1, name_form::fixed, "result.fogcoord"},
    {4, 8, name_form::indexed, "result.texcoord"},   {12, 1, name_form::fixed, "result.pointsize"},
    {13, 13, name_form::spelled, "result."},         {26, 32, name_form::indexed, "result.varying"},
};
// Index 2 is the plain color output, while 4 to 11 are the numbered ones, so index 4 reads
// result.color[0].
constexpr name_run fragment_outputs[] = {
    {0, 1, name_form::fixed, "result.depth"},        {1, 1, name_form::spelled, "result."},
    {2, 1, name_form::fixed, "result.color"},        {3, 1, name_form::fixed, "result.samplemask"},
    {4, 8, name_form::indexed, "result.color"},
};

// The number spelled out in words, 1 to 29.
void spell(char *out, size_t size, uint32_t n) {
    static constexpr const char *small[20] = {"zero", "one", "two", "three", "four", "five", "six", "seven",
                                              "eight", "nine", "ten", "eleven", "twelve", "thirteen", "fourteen",
                                              "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    // Above twenty the ones digit is looked up in the same table: 23 takes small[3] and gives
    // twenty-three.
    if (n < 20) snprintf(out, size, "%s", small[n]);
    else if (n == 20) snprintf(out, size, "twenty");
    else snprintf(out, size, "twenty-%s", small[n - 20]);
}

// Finds the run holding the index and builds its name. The table length is a template parameter,
// so tables of different lengths have separate buffers; a built name lasts until the next built
// name from a table of the same length.
template <size_t N>
const char *run_name(const name_run (&runs)[N], uint32_t index) {
    thread_local char text[48];
    for (const name_run &r : runs) {
        if (index < r.first || index >= r.first + r.count) continue;
        switch (r.form) {
        case name_form::fixed: return r.text;
        // Indexed names count from the start of the run: vertex input 10 lies in the run starting
        // at 8 and gives vertex.texcoord[2].
        case name_form::indexed: snprintf(text, sizeof text, "%s[%u]", r.text, index - r.first); return text;
        case name_form::spelled: {
            char word[20];
            // Spelled names use the full index, not the offset in the run: vertex input 6 gives
            // vertex.(six).
            spell(word, sizeof word, index);
            snprintf(text, sizeof text, "%s(%s)", r.text, word);
            return text;
        }
        }
    }
    // Reached when no run covers the index, for example vertex input 33.
    return "?";
}

// Returns an empty text for the identity swizzle, so a plain condition prints as (GT) and one
// reading x four times as (GT.xxxx).
const char *condition_swizzle_text(uint32_t swizzle) {
    thread_local char text[8];
    if (swizzle == SWIZZLE_NOOP) return "";
    text[0] = '.';
    for (unsigned c = 0; c < 4; ++c) text[c + 1] = component_letters[swizzle_selector(swizzle, c)];
    text[5] = '\0';
    return text;
}

// Ends the statement and the line, so callers print no newline of their own after it.
void write_comment(FILE *f, const gl_program_instruction *inst) {
    if (inst->comment != nullptr) fprintf(f, ";  # %s\n", inst->comment);
    else fprintf(f, ";\n");
}

void write_dst(FILE *f, const gl_program_dst_reg &d, uint32_t mode, const gl_stage_program *program) {
    // The register text is printed before anything else is built, which frees the shared
    // reg_string buffer for the source operands that follow.
    fprintf(f, "%s", reg_string(d.file, static_cast<int32_t>(d.index), mode, d.rel_addr, program, false, false, 0));
    fprintf(f, "%s", _vorn_write_mask_text(d.write_mask));
    // A condition of COND_TR doesn't restrict the write, so it is left out.
    if (d.cond_mask != COND_TR)
        fprintf(f, " (%s%s)", _vorn_condition_text(d.cond_mask), condition_swizzle_text(d.cond_swizzle));
}

void write_src(FILE *f, const gl_program_src_reg &s, uint32_t mode, const gl_stage_program *program) {
    const char *reg = reg_string(s.file, s.index, mode, s.rel_addr, program, s.has_index2, s.rel_addr2, s.index2);
    // The register and swizzle texts come from two different buffers, so both may be arguments of
    // one call. Two reg_string results could not be.
    fprintf(f, "%s%s%s%s", s.abs ? "|" : "", reg, _vorn_swizzle_text(s.swizzle, s.negate, false), s.abs ? "|" : "");
}

const char *texture_target_name(uint32_t target) {
    switch (target) {
    case 4: return "2D_ARRAY";
    case 5: return "1D_ARRAY";
    case 7: return "CUBE";
    case 8: return "3D";
    case 9: return "RECT";
    case 10: return "2D";
    case 11: return "1D";
    // An unlisted target adds no text; the instruction line then has nothing after the comma that
    // follows the texture unit.
    default: return "";
    }
}

}  // namespace

const char *_vorn_reg_file_label(uint32_t file) {
    switch (file) {
    case PROGRAM_TEMP: return "TEMP";
    case PROGRAM_INPUT: return "INPUT";
    case PROGRAM_OUTPUT: return "OUTPUT";
    case PROGRAM_STATE: return "STATE";
    case PROGRAM_CONST: return "CONST";
    case PROGRAM_UNIFORM: return "UNIFORM";
    case PROGRAM_ADDR: return "ADDR";
    case PROGRAM_SAMPLER: return "SAMPLER";
    case PROGRAM_SYSVAL: return "SYSVAL";
    case PROGRAM_UNDEFINED: return "UNDEFINED";
    default: {
        // A file number without a label still prints, for example as FILE42, so a debug listing
        // can show a damaged or new register file.
        thread_local char text[20];
        snprintf(text, sizeof text, "FILE%u", file);
        return text;
    }
    }
}

// Builds the text of one register in a single per-thread buffer. Debug mode needs no program;
// assembly mode uses it for the target and for state names. An unsupported mode is reported and
// gives an empty text.
const char *reg_string(uint32_t file, int32_t index, uint32_t mode, bool relative, const gl_stage_program *program,
                       bool has_index2, bool index2_relative, int32_t index2) {
    thread_local char text[100];
    text[0] = '\0';
    const char *prefix = relative ? "ADDR+" : "";
    // Without a program, input and output names are taken from the fragment tables.
    const uint32_t target = program != nullptr ? program->target : GL_FRAGMENT_PROGRAM_ARB;
    if (mode == LISTING_DEBUG) {
        // snprintf returns the length it wanted, which may exceed the buffer. The second index is
        // appended only if the first part fit, so text + n stays inside. A two-index operand reads
        // like INPUT[1][ADDR+2].
        int n = snprintf(text, sizeof text, "%s[%s%d]", _vorn_reg_file_label(file), prefix, index);
        if (has_index2 && n > 0 && static_cast<size_t>(n) < sizeof text)
            snprintf(text + n, sizeof text - static_cast<size_t>(n), "[%s%d]", index2_relative ? "ADDR+" : "", index2);
        return text;
    }
    if (mode != LISTING_ASSEMBLY) {
        _vorn_report_implementation_error(vorn_current(), "bad mode in reg_string()");
        return text;
    }
    switch (file) {
    case PROGRAM_TEMP: snprintf(text, sizeof text, "temp%d", index); break;
    case PROGRAM_INPUT: snprintf(text, sizeof text, "%s", _vorn_input_name(static_cast<uint32_t>(index), target)); break;
    case PROGRAM_OUTPUT: snprintf(text, sizeof text, "%s", _vorn_output_name(static_cast<uint32_t>(index), target)); break;
    case PROGRAM_STATE: {
        const gl_param_list *list = program != nullptr ? program->parameters : nullptr;
        // State names come from the parameter list, so with no list or an index outside it the
        // text stays empty.
        if (list == nullptr || index < 0 || static_cast<uint32_t>(index) >= list->count) break;
        // The state string is allocated for the caller, so it is copied into the buffer and then
        // freed; a null result leaves the text empty.
        char *state = _vorn_program_state_string(list->entries[index].state_tokens);
        if (state != nullptr) snprintf(text, sizeof text, "%s", state);
        free(state);
        break;
    }
    case PROGRAM_CONST: snprintf(text, sizeof text, "constant[%s%d]", prefix, index); break;
    case PROGRAM_UNIFORM: snprintf(text, sizeof text, "uniform[%s%d]", prefix, index); break;
    case PROGRAM_ADDR: snprintf(text, sizeof text, "A%d", index); break;
    case PROGRAM_SYSVAL: snprintf(text, sizeof text, "sysvalue[%s%d]", prefix, index); break;
    // PROGRAM_SAMPLER and PROGRAM_UNDEFINED have labels in debug mode but no assembly text, so
    // they are reported here.
    default: _vorn_report_implementation_error(vorn_current(), "bad file in reg_string()"); break;
    }
    return text;
}

// Writes the four selectors with a minus sign before each negated one. With the identity swizzle
// and negate 2, the short form is .x-yzw and the extended form is x,-y,z,w. The longest text, the
// extended form with four signs, takes 11 characters and the terminator.
const char *_vorn_swizzle_text(uint32_t swizzle, uint32_t negate, bool extended) {
    thread_local char text[20];
    // Only the short form may be dropped when it changes nothing; the extended form is an operand
    // of its own and has to be written out.
    if (!extended && swizzle == SWIZZLE_NOOP && negate == 0) return "";
    size_t n = 0;
    if (!extended) text[n++] = '.';
    for (unsigned c = 0; c < 4; ++c) {
        if (extended && c > 0) text[n++] = ',';
        if (negate & (1u << c)) text[n++] = '-';
        text[n++] = component_letters[swizzle_selector(swizzle, c)];
    }
    text[n] = '\0';
    return text;
}

const char *_vorn_write_mask_text(uint32_t mask) {
    thread_local char text[8];
    // A full mask is the default and prints nothing. Mask 5 gives .xz, and mask 0 leaves just the
    // dot, which sets a write of no components apart from a full one.
    if ((mask & WRITEMASK_XYZW) == WRITEMASK_XYZW) return "";
    size_t n = 0;
    text[n++] = '.';
    for (unsigned c = 0; c < 4; ++c)
        if (mask & (1u << c)) text[n++] = "xyzw"[c];
    text[n] = '\0';
    return text;
}

const char *_vorn_condition_text(uint32_t condition) {
    // Codes 0 and 10 and above lie outside the table and give the placeholder text, so a bad code
    // can't index past the array.
    return condition >= 1 && condition <= CONDITION_COUNT ? condition_names[condition - 1] : "cond???";
}

const char *_vorn_input_name(uint32_t index, uint32_t target) {
    // Any target other than the vertex one, geometry included, uses the fragment names.
    return target == GL_VERTEX_PROGRAM_ARB ? run_name(vertex_inputs, index) : run_name(fragment_inputs, index);
}

const char *_vorn_output_name(uint32_t index, uint32_t target) {
    // The output tables are chosen by the same rule as the inputs, so a program's two sets of
    // names stay matched.
    return target == GL_VERTEX_PROGRAM_ARB ? run_name(vertex_outputs, index) : run_name(fragment_outputs, index);
}

// Writes the value in binary without leading zeros, with a comma between groups of eight bits:
// 0x105 gives 1,00000101. The longest result is 64 digits, 7 commas and the terminator, 72 bytes.
const char *bit_digits64(uint64_t value) {
    thread_local char text[80];
    size_t n = 0;
    bool written = false;
    for (int i = 63; i >= 0; --i) {
        const bool set = (value >> i) & 1;
        // The test for bit 0 makes a value of 0 print one digit instead of an empty text.
        if (set || written || i == 0) {
            text[n++] = set ? '1' : '0';
            written = true;
        }
        // The comma follows the lowest bit of a group, and only once a digit is out, so a text
        // can't begin with a comma.
        if (written && (i == 8 || i == 16 || i == 24 || i == 32 || i == 40 || i == 48 || i == 56)) text[n++] = ',';
    }
    text[n] = '\0';
    return text;
}

// Writes the common form: mnemonic with suffixes, destination, then the sources. An instruction
// that updates conditions and saturates reads like ADD.C_SAT.
void write_alu_text(FILE *f, const gl_program_instruction *inst, const char *mnemonic, uint32_t num_src, uint32_t mode,
                    const gl_stage_program *program) {
    fprintf(f, "%s%s%s ", mnemonic, inst->flags.cond_update ? ".C" : "", inst->flags.saturate ? "_SAT" : "");
    if (inst->dst.file == PROGRAM_UNDEFINED) fprintf(f, " ???");
    else write_dst(f, inst->dst, mode, program);
    // Stops at three sources whatever num_src says.
    for (uint32_t i = 0; i < num_src && i < 3; ++i) {
        fprintf(f, ", ");
        write_src(f, inst->src[i], mode, program);
    }
    write_comment(f, inst);
}

void print_alu_text(const gl_program_instruction *inst, const char *mnemonic, uint32_t num_src) {
    // Debug mode reads nothing from the program, so null is enough here.
    write_alu_text(stderr, inst, mnemonic, num_src, LISTING_DEBUG, nullptr);
}

// Writes one instruction and returns the indent for the next one; a caller printing a sequence
// must pass that value on. Openers return 3 more than they were printed at, and closers step back
// before printing.
int _vorn_write_instruction_text(FILE *f, const gl_program_instruction *inst, int indent, uint32_t mode,
                                 const gl_stage_program *program) {
    const uint32_t op = inst->opcode;
    // ELSE both closes and opens: handed 3 after an IF at 0, it prints at 0 and returns 3 again,
    // and ENDIF then prints at 0 and returns 0. A closer without an opener goes negative, which
    // prints no spaces.
    if (op == OPCODE_ELSE || op == OPCODE_ENDIF || op == OPCODE_ENDLOOP || op == OPCODE_ENDSUB) indent -= 3;
    for (int i = 0; i < indent; ++i) fputc(' ', f);
    const char *cond = _vorn_condition_text(inst->dst.cond_mask);
    // This points into the buffer that write_dst refills for a conditional destination, so it may
    // only be used in cases that haven't called write_dst first.
    const char *cond_swizzle = condition_swizzle_text(inst->dst.cond_swizzle);
    switch (op) {
    case OPCODE_NOP:
        // Assembly text has no NOP statement, so in that mode only an attached comment survives.
        if (mode == LISTING_DEBUG) {
            fprintf(f, "NOP");
            write_comment(f, inst);
        } else if (inst->comment != nullptr) {
            fprintf(f, "# %s\n", inst->comment);
        }
        return indent;
    case OPCODE_ARL:
        fprintf(f, "ARL ");
        write_dst(f, inst->dst, mode, program);
        fprintf(f, ", ");
        write_src(f, inst->src[0], mode, program);
        write_comment(f, inst);
        return indent;
    case OPCODE_BGNLOOP: fprintf(f, "BGNLOOP; # (end at %d)\n", inst->branch_target); return indent + 3;
    case OPCODE_BGNSUB:
        fprintf(f, "BGNSUB");
        write_comment(f, inst);
        return indent + 3;
    case OPCODE_BRK:
    case OPCODE_CONT:
        fprintf(f, "%s (%s%s); # (goto %d)", _vorn_opcode_name(op), cond, cond_swizzle, inst->branch_target);
        write_comment(f, inst);
        return indent;
    case OPCODE_CAL:
        fprintf(f, "CAL %u", static_cast<uint32_t>(inst->branch_target));
        write_comment(f, inst);
        return indent;
    case OPCODE_ELSE: fprintf(f, "ELSE; # (goto %d)\n", inst->branch_target); return indent + 3;
    case OPCODE_END: fprintf(f, "END\n"); return indent;
    case OPCODE_ENDIF: fprintf(f, "ENDIF;\n"); return indent;
    case OPCODE_ENDLOOP: fprintf(f, "ENDLOOP; # (goto %d)\n", inst->branch_target); return indent;
    case OPCODE_ENDSUB:
        // Nothing is printed in assembly mode, but the reduced indent must still be returned or
        // the lines after the subroutine stay shifted.
        if (mode == LISTING_DEBUG) {
            fprintf(f, "ENDSUB");
            write_comment(f, inst);
        }
        return indent;
    case OPCODE_IF:
        // An IF has two forms: with no source register it tests the condition codes held in the
        // destination's condition fields, otherwise it tests the source operand.
        if (inst->src[0].file == PROGRAM_UNDEFINED) {
            fprintf(f, "IF (%s%s);", cond, cond_swizzle);
        } else {
            fprintf(f, "IF ");
            write_src(f, inst->src[0], mode, program);
            fprintf(f, "; ");
        }
        fprintf(f, " # (if false, goto %d)", inst->branch_target);
        write_comment(f, inst);
        return indent + 3;
    case OPCODE_KIL:
        fprintf(f, "%s ", _vorn_opcode_name(op));
        write_src(f, inst->src[0], mode, program);
        write_comment(f, inst);
        return indent;
    // Takes its test from the condition fields, unlike KIL, which tests a source register.
    case OPCODE_KIL_NV:
        fprintf(f, "%s %s%s", _vorn_opcode_name(op), cond, cond_swizzle);
        write_comment(f, inst);
        return indent;
    case OPCODE_RET:
        fprintf(f, "RET (%s%s)", cond, cond_swizzle);
        write_comment(f, inst);
        return indent;
    case OPCODE_SWZ:
        fprintf(f, "SWZ%s ", inst->flags.saturate ? "_SAT" : "");
        write_dst(f, inst->dst, mode, program);
        // The source is written as file label and index in both modes, followed by the extended
        // swizzle, which needs all four selectors in the comma form.
        fprintf(f, ", %s[%d], %s", _vorn_reg_file_label(inst->src[0].file), inst->src[0].index,
                _vorn_swizzle_text(inst->src[0].swizzle, inst->src[0].negate, true));
        write_comment(f, inst);
        return indent;
    case OPCODE_TEX:
    case OPCODE_TXB:
    case OPCODE_TXD:
    case OPCODE_TXL:
    case OPCODE_TXP:
        fprintf(f, "%s%s ", _vorn_opcode_name(op), inst->flags.saturate ? "_SAT" : "");
        write_dst(f, inst->dst, mode, program);
        fprintf(f, ", ");
        write_src(f, inst->src[0], mode, program);
        // TXD carries explicit derivatives in two further operands; the other texture opcodes here
        // print only the coordinate.
        if (op == OPCODE_TXD) {
            fprintf(f, ", ");
            write_src(f, inst->src[1], mode, program);
            fprintf(f, ", ");
            write_src(f, inst->src[2], mode, program);
        }
        fprintf(f, ", texture[%d], %s", inst->flags.tex_unit, texture_target_name(inst->flags.tex_target));
        if (inst->flags.tex_shadow) fprintf(f, " SHADOW");
        write_comment(f, inst);
        return indent;
    default:
        // An opcode outside the table has no row to take a mnemonic or source count from, so its
        // name comes from _vorn_opcode_name and all three sources are shown.
        if (op < OPCODE_COUNT)
            write_alu_text(f, inst, gl_program_opcode_info[op].mnemonic, gl_program_opcode_info[op].num_src, mode, program);
        else
            write_alu_text(f, inst, _vorn_opcode_name(op), 3, mode, program);
        return indent;
    }
}

int _vorn_print_instruction_text(const gl_program_instruction *inst, int indent, uint32_t mode,
                                 const gl_stage_program *program) {
    return _vorn_write_instruction_text(stderr, inst, indent, mode, program);
}

void _vorn_print_instruction_debug(const gl_program_instruction *inst) {
    _vorn_write_instruction_text(stderr, inst, 0, LISTING_DEBUG, nullptr);
}

// Prints a heading for the known targets and then the numbered instructions in debug mode. An
// unknown target only loses the heading.
void _vorn_write_program_listing(FILE *f, const gl_stage_program *program) {
    switch (program->target) {
    case GL_VERTEX_PROGRAM_ARB: fprintf(f, "# Vertex Program/Shader %u\n", program->id); break;
    case GL_FRAGMENT_PROGRAM_ARB: fprintf(f, "# Fragment Program/Shader %u\n", program->id); break;
    case GL_GEOMETRY_PROGRAM_NV: fprintf(f, "# Geometry Shader\n"); break;
    default: break;
    }
    int indent = 0;
    for (uint32_t i = 0; i < program->num_instructions; ++i) {
        fprintf(f, "%3d: ", i);
        // The returned indent feeds the next call, which is how nesting carries across
        // instructions.
        indent = _vorn_write_instruction_text(f, &program->instructions[i], indent, LISTING_DEBUG, program);
    }
}

void _vorn_print_program_listing(const gl_stage_program *program) { _vorn_write_program_listing(stderr, program); }

void _vorn_write_parameter_listing(FILE *f, const gl_param_list *list) {
    // A program may have no parameter list; that prints nothing, not even the flags line.
    if (list == nullptr) return;
    fprintf(f, "dirty state flags: 0x%x\n", list->state_flags);
    for (uint32_t i = 0; i < list->count; ++i) {
        const gl_param_entry &p = list->entries[i];
        const float *v = list->values[i];
        // Three significant digits are for reading, not for comparing constants: 1234.5 shows as
        // 1.23e+03, and two close values can look equal.
        fprintf(f, "param[%d] sz=%d %s %s = {%.3g, %.3g, %.3g, %.3g}\n", i, p.size, _vorn_reg_file_label(p.file),
                p.name != nullptr ? p.name : "(null)", v[0], v[1], v[2], v[3]);
    }
}

void _vorn_print_parameter_listing(const gl_param_list *list) { _vorn_write_parameter_listing(stderr, list); }

// Prints the program's counters and masks to stderr, then its parameters. It isn't a pure print:
// it refreshes the state values stored in the program's parameter list from the context.
void _vorn_print_program_summary(gl_context_record *ctx, gl_stage_program *program) {
    FILE *f = stderr;
    // The mask is passed twice, as hex and as digits. bit_digits64 has one buffer, so a single
    // call can't show the digits of two masks.
    fprintf(f, "InputsRead: %" PRIx64 " (0b%s)\n", program->inputs_read, bit_digits64(program->inputs_read));
    fprintf(f, "OutputsWritten: %" PRIx64 " (0b%s)\n", program->outputs_written, bit_digits64(program->outputs_written));
    fprintf(f, "NumInstructions=%d\n", program->num_instructions);
    fprintf(f, "NumTemporaries=%d\n", program->num_temporaries);
    fprintf(f, "NumParameters=%d\n", program->num_parameters);
    fprintf(f, "NumAttributes=%d\n", program->num_attributes);
    fprintf(f, "NumAddressRegs=%d\n", program->num_address_regs);
    fprintf(f, "IndirectRegisterFiles: 0x%x (0b%s)\n", program->indirect_register_files,
            bit_digits64(program->indirect_register_files));
    fprintf(f, "SamplersUsed: 0x%x (0b%s)\n", program->samplers_used, bit_digits64(program->samplers_used));
    fprintf(f, "Samplers=[ ");
    for (uint32_t i = 0; i < VORN_MAX_SAMPLERS; ++i) fprintf(f, "%d ", program->sampler_units[i]);
    fprintf(f, "]\n");
    if (gl_param_list *list = program->parameters; list != nullptr) {
        // State slots are refilled before the listing below, so it shows the context's current
        // values; constants and uniforms are left as they are.
        for (uint32_t i = 0; i < list->count; ++i)
            if (list->entries[i].file == PROGRAM_STATE) _vorn_fetch_state(ctx, list->entries[i].state_tokens, list->values[i]);
    }
    _vorn_write_parameter_listing(f, program->parameters);
}

namespace {
// Goes to stdout, unlike the stderr listings above. A set bit with no name in the tables still
// gets a line, with ? as its name.
void print_input_bits(const char *kind, uint64_t mask, uint32_t target) {
    printf("%s Inputs 0x%" PRIx64 ": \n", kind, mask);
    for (uint32_t i = 0; i < 64; ++i)
        if (mask & (uint64_t{1} << i)) printf("  %u: %s\n", i, _vorn_input_name(i, target));
}
}  // namespace

void _vorn_print_vertex_input_bits(uint64_t mask) { print_input_bits("VP", mask, GL_VERTEX_PROGRAM_ARB); }
void _vorn_print_fragment_input_bits(uint64_t mask) { print_input_bits("FP", mask, GL_FRAGMENT_PROGRAM_ARB); }

// Shows the identity as .xyzw, where _vorn_swizzle_text would return an empty text.
void _vorn_print_swizzle_line(uint32_t swizzle) {
    printf(".%c%c%c%c\n", component_letters[swizzle_selector(swizzle, 0)], component_letters[swizzle_selector(swizzle, 1)],
           component_letters[swizzle_selector(swizzle, 2)], component_letters[swizzle_selector(swizzle, 3)]);
}

namespace {
// The name is relative, so files land in the working directory: shader 7 with suffix frag gives
// shader_7.frag. Both functions below build names here, so that the append can find the dump.
void dump_name(char *out, size_t size, const gl_shader *shader, const char *suffix) {
    snprintf(out, size, "shader_%u.%s", shader->name, suffix);
}
}  // namespace

void _vorn_dump_shader_to_file(const gl_shader *shader) {
    static constexpr const char *suffixes[6] = {"vert", "tesc", "tese", "geom", "frag", "comp"};
    char name[101];
    dump_name(name, sizeof name, shader, shader->stage < 6 ? suffixes[shader->stage] : "????");
    // Opening for writing discards an earlier dump of the same shader, including any first-draw
    // block appended to it.
    FILE *f = fopen(name, "w");
    if (f == nullptr) {
        fprintf(stderr, "Unable to open %s for writing\n", name);
        return;
    }
    fprintf(f, "/* Shader %u source, checksum %u */\n", shader->name, shader->source_checksum);
    fprintf(f, "%s\n", shader->source != nullptr ? shader->source : "");
    fprintf(f, "/* Compile status: %s */\n", shader->compile_status ? "ok" : "fail");
    fprintf(f, "/* Log Info: */\n");
    if (shader->info_log != nullptr) fputs(shader->info_log, f);
    // Generated code exists only after a successful compile, so a failed shader's file ends with
    // its log.
    if (shader->compile_status && shader->program != nullptr) {
        fprintf(f, "/* GPU code */\n/*\n");
        _vorn_write_program_listing(f, shader->program);
        fprintf(f, "*/\n/* Parameters / constants */\n/*\n");
        _vorn_write_parameter_listing(f, shader->program->parameters);
        fprintf(f, "*/\n");
    }
    fclose(f);
}

// Adds the parameter values as they stand at the call, leaving the values from compile time above
// them for comparison.
void _vorn_append_first_draw_parameters(const gl_shader *shader) {
    char name[101];
    dump_name(name, sizeof name, shader, shader->stage == 4 ? "frag" : "vert");
    // Append mode keeps the existing dump and creates the file if there is none, so this also
    // works without an earlier dump.
    FILE *f = fopen(name, "a");
    if (f == nullptr) {
        fprintf(stderr, "Unable to open %s for appending\n", name);
        return;
    }
    fprintf(f, "/* First-draw parameters / constants */\n/*\n");
    // With no program the block is still opened and closed, only empty.
    if (shader->program != nullptr) _vorn_write_parameter_listing(f, shader->program->parameters);
    fprintf(f, "*/\n");
    fclose(f);
}
