/* Grammar of assembly vertex and fragment programs ("!!ARBvp1.0", "!!ARBfp1.0", with the
   NV_fragment_program option additions). The actions check the program and build its
   symbols, parameters and instructions into the parse state. */
%code requires {
#include "vorn/program/arb_parse_state.h"
}

%code {
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "glsl/glsl_syntax_error.h"
#include "vorn/main/context.h"
#include "vorn/program/arb_parse_actions.h"

static int _vorn_program_lex(arb_value *value, arb_location *loc, arb_parse_state *state);
static void _vorn_program_error(arb_location *loc, arb_parse_state *state, const char *msg);

/* A nonterminal takes the start of its first symbol and the end of its last; an empty one
   sits at the end of the symbol before it. */
#define YYLLOC_DEFAULT(Current, Rhs, N)                                            \
    do {                                                                           \
        if (N) {                                                                   \
            (Current).first_line = YYRHSLOC(Rhs, 1).first_line;                    \
            (Current).first_column = YYRHSLOC(Rhs, 1).first_column;                \
            (Current).position = YYRHSLOC(Rhs, 1).position;                        \
            (Current).last_line = YYRHSLOC(Rhs, N).last_line;                      \
            (Current).last_column = YYRHSLOC(Rhs, N).last_column;                  \
        } else {                                                                   \
            (Current).first_line = (Current).last_line = YYRHSLOC(Rhs, 0).last_line; \
            (Current).first_column = (Current).last_column = YYRHSLOC(Rhs, 0).last_column; \
            (Current).position = YYRHSLOC(Rhs, 0).position + YYRHSLOC(Rhs, 0).last_column; \
        }                                                                          \
    } while (0)

/* Reports the message at the location and ends the parse. */
#define FAIL(loc, ...)                                   \
    do {                                                 \
        arb_parse_errorf(&(loc), state, __VA_ARGS__);    \
        YYABORT;                                         \
    } while (0)
/* A failed allocation ends the parse with GL_OUT_OF_MEMORY. */
#define FAIL_OOM(loc)                                    \
    do {                                                 \
        arb_parse_out_of_memory(&(loc), state);          \
        YYABORT;                                         \
    } while (0)
#define CHECK_ALLOC(ptr, loc)                            \
    do {                                                 \
        if ((ptr) == nullptr) {                          \
            arb_parse_out_of_memory(&(loc), state);      \
            YYABORT;                                     \
        }                                                \
    } while (0)
}

%define api.pure full
%define api.prefix {_vorn_program_}
%define api.value.type {arb_value}
%define api.location.type {arb_location}
%define parse.error custom
%locations
%parse-param {arb_parse_state *state}
%lex-param {arb_parse_state *state}

%initial-action {
    @$.first_line = 1;
    @$.first_column = 1;
    @$.last_line = 1;
    @$.last_column = 1;
    @$.position = 0;
}

/* Token numbers from 258 in this order. */
%token ARBvp_10 ARBfp_10
%token <integer> ADDRESS
%token ALIAS ATTRIB OPTION OUTPUT PARAM
%token <integer> TEMP
%token END
%token <temp_inst> BIN_OP BINSC_OP SAMPLE_OP SCALAR_OP TRI_OP VECTOR_OP ARL KIL SWZ TXD_OP
%token <integer> INTEGER
%token <real> REAL
%token AMBIENT ATTENUATION BACK CLIP COLOR DEPTH DIFFUSE DIRECTION EMISSION ENV EYE FOG
%token FOGCOORD FRAGMENT FRONT HALF INVERSE INVTRANS LIGHT LIGHTMODEL LIGHTPROD LOCAL MATERIAL
%token MAT_PROGRAM MATRIX MATRIXINDEX MODELVIEW MVP NORMAL OBJECT PALETTE PARAMS PLANE POINT_TOK
%token POINTSIZE POSITION PRIMARY PROGRAM PROJECTION RANGE RESULT ROW SCENECOLOR SECONDARY
%token SHININESS SIZE_TOK SPECULAR SPOT STATE TEXCOORD TEXENV TEXGEN TEXGEN_Q TEXGEN_R TEXGEN_S
%token TEXGEN_T TEXTURE TRANSPOSE TEXTURE_UNIT TEX_1D TEX_2D TEX_3D TEX_CUBE TEX_RECT
%token TEX_SHADOW1D TEX_SHADOW2D TEX_SHADOWRECT TEX_ARRAY1D TEX_ARRAY2D TEX_ARRAYSHADOW1D
%token TEX_ARRAYSHADOW2D VERTEX VTXATTRIB WEIGHT
%token <string> IDENTIFIER USED_IDENTIFIER
%token <swiz_mask> MASK4 MASK3 MASK2 MASK1 SWIZZLE
%token DOT_DOT DOT

%type <inst> instruction ALU_instruction TexInstruction ARL_instruction VECTORop_instruction
%type <inst> SCALARop_instruction BINSCop_instruction BINop_instruction TRIop_instruction
%type <inst> SAMPLE_instruction KIL_instruction TXD_instruction SWZ_instruction
%type <integer> texImageUnit texTarget vtxAttribNum vtxWeightNum optTexImageUnitNum
%type <integer> optionalSign attribBinding vtxAttribItem fragAttribItem optArraySize
%type <integer> stateMatProperty ambDiffSpecProperty stateLightProperty stateSpotProperty
%type <integer> stateLightNumber stateTexGenType stateTexGenCoord stateFogProperty
%type <integer> stateClipPlaneNum statePointProperty stateOptMatModifier stateMatModifier
%type <integer> stateMatrixRowNum stateOptModMatNum stateModMatNum statePaletteMatNum
%type <integer> stateProgramMatNum progEnvParamNum progLocalParamNum stateTexEnvProperty
%type <integer> resultBinding resultColBinding optResultFaceType optResultColorType
%type <integer> optFaceType optColorType optTexCoordUnitNum optLegacyTexUnitNum
%type <integer> texCoordUnitNum texImageUnitNum legacyTexUnitNum addrRegRelOffset
%type <integer> addrRegPosOffset addrRegNegOffset ccMaskRule ccMaskRule2 stateLProdProperty
%type <integer> vtxOptWeightNum
%type <member> progParamArrayMem progParamArrayAbs progParamArrayRel
%type <sym> progParamArray addrReg
%type <src_reg> srcReg scalarSrcReg scalarUse swizzleSrcReg
%type <dst_reg> dstReg maskedDstReg maskedAddrReg optionalCcMask ccTest ccTest2
%type <swiz_mask> addrComponent addrWriteMask scalarSuffix swizzleSuffix optionalMask
%type <swiz_mask> extendedSwizzle
%type <ext_swizzle> extSwizComp extSwizSel
%type <state> stateSingleItem stateMultipleItem stateMaterialItem stateLightItem
%type <state> stateLightModelItem stateLModProperty stateLightProdItem stateTexGenItem
%type <state> stateTexEnvItem stateFogItem stateClipPlaneItem statePointItem stateMatrixRow
%type <state> stateMatrixRows optMatrixRows stateMatrixItem stateMatrixName stateDepthItem
%type <state> progEnvParams progEnvParamNums progEnvParam progLocalParams progLocalParamNums
%type <state> progLocalParam programSingleItem programMultipleItem
%type <vector> paramConstDecl paramConstUse paramConstScalarDecl paramConstScalarUse
%type <vector> paramConstVector
%type <real> signedFloatConstant
%type <binding> paramSingleInit paramMultipleInit paramMultInitList paramSingleItemDecl
%type <binding> paramSingleItemUse paramMultipleItem
%type <string> string optVarSize

/* Names not yet consumed when a parse stops are freed with the stack. */
%destructor { free($$); } <string> <inst>

%%

program: language optionSequence statementSequence END
    ;

language: ARBvp_10 {
        if (state->prog->target != GL_VERTEX_PROGRAM_ARB)
            arb_parse_error(&@1, state, "invalid fragment program header");
        state->mode = ARB_MODE_VERTEX;
    }
    | ARBfp_10 {
        if (state->prog->target != GL_FRAGMENT_PROGRAM_ARB)
            arb_parse_error(&@1, state, "invalid vertex program header");
        state->mode = ARB_MODE_FRAGMENT;
        if (state->ctx->extensions.ARB_texture_rectangle) state->options |= ARB_OPT_TEX_RECT;
    }
    ;

optionSequence: optionSequence option
    | %empty
    ;

option: OPTION string ';' {
        const bool ok = state->mode == ARB_MODE_VERTEX ? arb_parse_vertex_option(state, $2)
                                                       : arb_parse_fragment_option(state, $2);
        free($2);
        if (!ok)
            FAIL(@2, state->mode == ARB_MODE_VERTEX ? "invalid ARB vertex program option"
                                                    : "invalid ARB fragment program option");
    }
    ;

statementSequence: statementSequence statement
    | %empty
    ;

statement: instruction ';' { arb_append_instruction(state, $1); }
    | namingStatement ';'
    ;

instruction: ALU_instruction { $$ = $1; state->prog->num_alu_instructions++; }
    | TexInstruction { $$ = $1; state->prog->num_tex_instructions++; }
    ;

ALU_instruction: ARL_instruction
    | VECTORop_instruction
    | SCALARop_instruction
    | BINSCop_instruction
    | BINop_instruction
    | TRIop_instruction
    | SWZ_instruction
    ;

TexInstruction: SAMPLE_instruction
    | KIL_instruction
    | TXD_instruction
    ;

ARL_instruction: ARL maskedAddrReg ',' scalarSrcReg {
        const arb_inst_template arl{OPCODE_ARL, 0, 0, 0, 1};
        $$ = arb_copy_instruction(&arl, &$2, &$4, nullptr, nullptr);
        CHECK_ALLOC($$, @1);
    }
    ;

VECTORop_instruction: VECTOR_OP maskedDstReg ',' swizzleSrcReg {
        $$ = arb_copy_instruction(&$1, &$2, &$4, nullptr, nullptr);
        CHECK_ALLOC($$, @1);
        if ($1.opcode == OPCODE_DDY) state->fragment_usage |= ARB_USES_DFDY;
    }
    ;

SCALARop_instruction: SCALAR_OP maskedDstReg ',' scalarSrcReg {
        $$ = arb_copy_instruction(&$1, &$2, &$4, nullptr, nullptr);
        CHECK_ALLOC($$, @1);
    }
    ;

BINSCop_instruction: BINSC_OP maskedDstReg ',' scalarSrcReg ',' scalarSrcReg {
        $$ = arb_copy_instruction(&$1, &$2, &$4, &$6, nullptr);
        CHECK_ALLOC($$, @1);
    }
    ;

BINop_instruction: BIN_OP maskedDstReg ',' swizzleSrcReg ',' swizzleSrcReg {
        $$ = arb_copy_instruction(&$1, &$2, &$4, &$6, nullptr);
        CHECK_ALLOC($$, @1);
    }
    ;

TRIop_instruction: TRI_OP maskedDstReg ',' swizzleSrcReg ',' swizzleSrcReg ',' swizzleSrcReg {
        $$ = arb_copy_instruction(&$1, &$2, &$4, &$6, &$8);
        CHECK_ALLOC($$, @1);
    }
    ;

SAMPLE_instruction: SAMPLE_OP maskedDstReg ',' swizzleSrcReg ',' texImageUnit ',' texTarget {
        $$ = arb_copy_instruction(&$1, &$2, &$4, nullptr, nullptr);
        CHECK_ALLOC($$, @1);
        if (!arb_set_texture(state, $$, $6, $8)) {
            arb_free_instruction($$);
            FAIL(@8, "multiple targets used on one texture image unit");
        }
    }
    ;

KIL_instruction: KIL swizzleSrcReg {
        const arb_inst_template kil{OPCODE_KIL, 0, 0, 0, 1};
        $$ = arb_copy_instruction(&kil, nullptr, &$2, nullptr, nullptr);
        CHECK_ALLOC($$, @1);
        state->fragment_usage |= ARB_USES_KILL;
    }
    | KIL ccTest {
        const arb_inst_template kil_nv{OPCODE_KIL_NV, 0, 0, 0, 1};
        $$ = arb_copy_instruction(&kil_nv, nullptr, nullptr, nullptr, nullptr);
        CHECK_ALLOC($$, @1);
        $$->base.dst.cond_mask = $2.cond_mask;
        $$->base.dst.cond_swizzle = $2.cond_swizzle;
        state->fragment_usage |= ARB_USES_KILL;
    }
    ;

TXD_instruction: TXD_OP maskedDstReg ',' swizzleSrcReg ',' swizzleSrcReg ',' swizzleSrcReg ',' texImageUnit ',' texTarget {
        $$ = arb_copy_instruction(&$1, &$2, &$4, &$6, &$8);
        CHECK_ALLOC($$, @1);
        if (!arb_set_texture(state, $$, $10, $12)) {
            arb_free_instruction($$);
            FAIL(@12, "multiple targets used on one texture image unit");
        }
    }
    ;

texImageUnit: TEXTURE_UNIT optTexImageUnitNum { $$ = $2; }
    ;

texTarget: TEX_1D { $$ = 11; }
    | TEX_2D { $$ = 10; }
    | TEX_3D { $$ = 8; }
    | TEX_CUBE { $$ = 7; }
    | TEX_RECT { $$ = 9; }
    | TEX_SHADOW1D { $$ = 11 | ARB_TEX_SHADOW; }
    | TEX_SHADOW2D { $$ = 10 | ARB_TEX_SHADOW; }
    | TEX_SHADOWRECT { $$ = 9 | ARB_TEX_SHADOW; }
    | TEX_ARRAY1D { $$ = 5; }
    | TEX_ARRAY2D { $$ = 4; }
    | TEX_ARRAYSHADOW1D { $$ = 5 | ARB_TEX_SHADOW; }
    | TEX_ARRAYSHADOW2D { $$ = 4 | ARB_TEX_SHADOW; }
    ;

SWZ_instruction: SWZ maskedDstReg ',' srcReg ',' extendedSwizzle {
        arb_src_operand src = $4;
        src.base.swizzle = $6.swizzle;
        src.base.negate = $6.mask;
        $$ = arb_copy_instruction(&$1, &$2, &src, nullptr, nullptr);
        CHECK_ALLOC($$, @1);
    }
    ;

scalarSrcReg: optionalSign scalarUse {
        $$ = $2;
        if ($1) $$.base.negate = ~$$.base.negate & NEGATE_XYZW;
    }
    | optionalSign '|' scalarUse '|' {
        if (!(state->options & ARB_OPT_NV_FRAGMENT)) FAIL(@2, "unexpected character '|'");
        $$ = $3;
        if ($1) $$.base.negate = ~$$.base.negate & NEGATE_XYZW;
        $$.base.abs = 1;
    }
    ;

scalarUse: srcReg scalarSuffix {
        $$ = $1;
        $$.base.swizzle = arb_compose_swizzle($1.base.swizzle, $2.swizzle);
    }
    | paramConstScalarUse {
        if (!(state->options & ARB_OPT_NV_FRAGMENT)) FAIL(@1, "expected scalar suffix");
        uint32_t swizzle = SWIZZLE_NOOP;
        const int32_t index = _vorn_parameter_list_add_constant(state->prog->parameters, $1.data, $1.count,
                                                                GL_NONE, &swizzle);
        if (index < 0 || !arb_index_fits(index)) FAIL_OOM(@1);
        $$ = arb_src_operand{};
        $$.base = prog_src_reg(PROGRAM_CONST, index, swizzle);
    }
    ;

swizzleSrcReg: optionalSign srcReg swizzleSuffix {
        $$ = $2;
        if ($1) $$.base.negate = ~$$.base.negate & NEGATE_XYZW;
        $$.base.swizzle = arb_compose_swizzle($2.base.swizzle, $3.swizzle);
    }
    | optionalSign '|' srcReg swizzleSuffix '|' {
        if (!(state->options & ARB_OPT_NV_FRAGMENT)) FAIL(@2, "unexpected character '|'");
        $$ = $3;
        if ($1) $$.base.negate = ~$$.base.negate & NEGATE_XYZW;
        $$.base.abs = 1;
        $$.base.swizzle = arb_compose_swizzle($3.base.swizzle, $4.swizzle);
    }
    ;

maskedDstReg: dstReg optionalMask optionalCcMask {
        $$ = $1;
        $$.write_mask = $2.mask;
        $$.cond_mask = $3.cond_mask;
        $$.cond_swizzle = $3.cond_swizzle;
        if ($$.file == PROGRAM_OUTPUT) {
            if ((state->options & ARB_OPT_POSITION_INVARIANT) && $$.index == 0)
                FAIL(@1, "position-invariant programs cannot write position");
            state->prog->outputs_written |= uint64_t{1} << $$.index;
        }
    }
    ;

maskedAddrReg: addrReg addrWriteMask {
        $$ = arb_dst_reg(PROGRAM_ADDR, 0);
        $$.write_mask = $2.mask;
    }
    ;

extendedSwizzle: extSwizComp ',' extSwizComp ',' extSwizComp ',' extSwizComp {
        const arb_ext_swiz_comp c[4] = {$1, $3, $5, $7};
        bool xyzw = true, rgba = true;
        for (const arb_ext_swiz_comp &comp : c) {
            xyzw = xyzw && comp.xyzw_valid;
            rgba = rgba && comp.rgba_valid;
        }
        if (!xyzw && !rgba) FAIL(@1, "cannot combine RGBA and XYZW swizzle components");
        $$.swizzle = make_swizzle(c[0].selector, c[1].selector, c[2].selector, c[3].selector);
        $$.mask = c[0].negate | (c[1].negate << 1) | (c[2].negate << 2) | (c[3].negate << 3);
    }
    ;

extSwizComp: optionalSign extSwizSel {
        $$ = $2;
        $$.negate = $1 ? 1 : 0;
    }
    ;

extSwizSel: INTEGER {
        if ($1 != 0 && $1 != 1) FAIL(@1, "invalid extended swizzle selector");
        $$ = arb_ext_swiz_comp{static_cast<uint8_t>($1 == 0 ? SWIZZLE_ZERO : SWIZZLE_ONE), 1, 1, 0};
    }
    | string {
        const bool ok = arb_ext_swizzle_selector($1, &$$);
        free($1);
        if (!ok) FAIL(@1, "invalid extended swizzle selector");
    }
    ;

srcReg: USED_IDENTIFIER {
        arb_symbol *sym = arb_find_symbol(state, $1);
        free($1);
        $$ = arb_src_operand{};
        if (sym == nullptr) FAIL(@1, "invalid operand variable");
        switch (sym->kind) {
        case ARB_SYM_ATTRIB:
            $$.base = prog_src_reg(PROGRAM_INPUT, static_cast<int32_t>(sym->attrib_binding));
            if (!arb_read_input(state, sym->attrib_binding))
                FAIL(@1, "illegal use of generic attribute and name attribute");
            break;
        case ARB_SYM_PARAM:
            if (sym->flags & ARB_SYM_IS_ARRAY) FAIL(@1, "non-array access to array PARAM");
            $$.base = prog_src_reg(sym->param_file, sym->param_begin, sym->param_swizzle);
            break;
        case ARB_SYM_TEMP:
            $$.base = prog_src_reg(PROGRAM_TEMP, static_cast<int32_t>(sym->temp_index));
            break;
        default:
            FAIL(@1, "invalid operand variable");
        }
    }
    | attribBinding {
        $$ = arb_src_operand{};
        $$.base = prog_src_reg(PROGRAM_INPUT, $1);
        if (!arb_read_input(state, static_cast<uint32_t>($1)))
            FAIL(@1, "illegal use of generic attribute and name attribute");
    }
    | progParamArray '[' progParamArrayMem ']' {
        $$ = arb_src_operand{};
        if (!$3.rel) {
            if ($3.index < 0 || static_cast<uint32_t>($3.index) >= $1->param_length)
                FAIL(@3, "out of bounds array access");
            $$.base = prog_src_reg($1->param_file, $1->param_begin + $3.index);
        } else {
            $$.base = prog_src_reg($1->param_file, $3.index);
            $$.base.rel_addr = 1;
            $$.symbol = $1;
            state->prog->indirect_register_files |= 1u << $1->param_file;
            $1->flags |= ARB_SYM_INDIRECT;
        }
    }
    | paramSingleItemUse {
        $$ = arb_src_operand{};
        /* Inline items have no name: the parameter rebuild gives them their entry's file. */
        $$.base = prog_src_reg(PROGRAM_CONST, $1.begin, $1.swizzle);
    }
    ;

dstReg: resultBinding { $$ = arb_dst_reg(PROGRAM_OUTPUT, static_cast<uint32_t>($1)); }
    | USED_IDENTIFIER {
        arb_symbol *sym = arb_find_symbol(state, $1);
        free($1);
        if (sym != nullptr && sym->kind == ARB_SYM_TEMP)
            $$ = arb_dst_reg(PROGRAM_TEMP, sym->temp_index);
        else if (sym != nullptr && sym->kind == ARB_SYM_OUTPUT)
            $$ = arb_dst_reg(PROGRAM_OUTPUT, sym->output_binding);
        else
            FAIL(@1, "invalid operand variable");
    }
    ;

progParamArray: USED_IDENTIFIER {
        arb_symbol *sym = arb_find_symbol(state, $1);
        free($1);
        if (sym == nullptr) FAIL(@1, "invalid operand variable");
        if (sym->kind != ARB_SYM_PARAM || !(sym->flags & ARB_SYM_IS_ARRAY))
            FAIL(@1, "array access to non-PARAM variable");
        $$ = sym;
    }
    ;

progParamArrayMem: progParamArrayAbs
    | progParamArrayRel
    ;

progParamArrayAbs: INTEGER { $$ = arb_array_member{$1, 0}; }
    ;

progParamArrayRel: addrReg addrComponent addrRegRelOffset { $$ = arb_array_member{$3, 1}; }
    ;

addrRegRelOffset: %empty { $$ = 0; }
    | '+' addrRegPosOffset { $$ = $2; }
    | '-' addrRegNegOffset { $$ = $2; }
    ;

addrRegPosOffset: INTEGER {
        if ($1 < 0 || $1 > state->limits->max_address_offset - 1)
            FAIL(@1, "relative address offset too large (%d)", $1);
        $$ = $1;
    }
    ;

addrRegNegOffset: INTEGER {
        if ($1 < 0 || $1 > state->limits->max_address_offset)
            FAIL(@1, "relative address offset too large (%d)", $1);
        $$ = -$1;
    }
    ;

addrReg: USED_IDENTIFIER {
        arb_symbol *sym = arb_find_symbol(state, $1);
        free($1);
        if (sym == nullptr) FAIL(@1, "invalid array member");
        if (sym->kind != ARB_SYM_ADDRESS) FAIL(@1, "invalid variable for indexed array access");
        $$ = sym;
    }
    ;

addrComponent: MASK1 {
        if ($1.mask != WRITEMASK_X) FAIL(@1, "invalid address component selector");
        $$ = $1;
    }
    ;

addrWriteMask: MASK1 {
        if ($1.mask != WRITEMASK_X) FAIL(@1, "address register write mask must be \".x\"");
        $$ = $1;
    }
    ;

scalarSuffix: MASK1
    ;

swizzleSuffix: MASK1
    | MASK4
    | SWIZZLE
    | %empty { $$ = arb_swiz_mask{SWIZZLE_NOOP, WRITEMASK_XYZW}; }
    ;

optionalMask: MASK4
    | MASK3
    | MASK2
    | MASK1
    | %empty { $$ = arb_swiz_mask{SWIZZLE_NOOP, WRITEMASK_XYZW}; }
    ;

optionalCcMask: '(' ccTest ')' { $$ = $2; }
    | '(' ccTest2 ')' { $$ = $2; }
    | %empty { $$ = arb_dst_reg(PROGRAM_UNDEFINED, 0); }
    ;

ccTest: ccMaskRule swizzleSuffix {
        $$ = arb_dst_reg(PROGRAM_UNDEFINED, 0);
        $$.cond_mask = static_cast<uint32_t>($1);
        $$.cond_swizzle = $2.swizzle;
    }
    ;

ccTest2: ccMaskRule2 swizzleSuffix {
        $$ = arb_dst_reg(PROGRAM_UNDEFINED, 0);
        $$.cond_mask = static_cast<uint32_t>($1);
        $$.cond_swizzle = $2.swizzle;
    }
    ;

ccMaskRule: IDENTIFIER {
        $$ = arb_condition_code($1);
        if ($$ == 0) arb_parse_errorf(&@1, state, "invalid condition code \"%s\"", $1);
        free($1);
        if ($$ == 0) YYABORT;
    }
    ;

ccMaskRule2: USED_IDENTIFIER {
        $$ = arb_condition_code($1);
        if ($$ == 0) arb_parse_errorf(&@1, state, "invalid condition code \"%s\"", $1);
        free($1);
        if ($$ == 0) YYABORT;
    }
    ;

namingStatement: ATTRIB_statement
    | PARAM_statement
    | TEMP_statement
    | ADDRESS_statement
    | OUTPUT_statement
    | ALIAS_statement
    ;

ATTRIB_statement: ATTRIB IDENTIFIER '=' attribBinding {
        arb_symbol *sym = arb_declare_variable(state, $2, ARB_SYM_ATTRIB, &@2);
        if (sym == nullptr) YYABORT;
        sym->attrib_binding = static_cast<uint32_t>($4);
        state->inputs_bound |= uint64_t{1} << $4;
        if (!arb_read_input(state, ~0u)) FAIL(@4, "illegal use of generic attribute and name attribute");
    }
    ;

attribBinding: VERTEX vtxAttribItem { $$ = $2; }
    | FRAGMENT fragAttribItem { $$ = $2; }
    ;

vtxAttribItem: POSITION { $$ = 0; }
    | WEIGHT vtxOptWeightNum { $$ = 1; }
    | NORMAL { $$ = 2; }
    | COLOR optColorType { $$ = 3 + $2; }
    | FOGCOORD { $$ = 5; }
    | TEXCOORD optTexCoordUnitNum { $$ = 8 + $2; }
    | MATRIXINDEX '[' vtxWeightNum ']' { FAIL(@1, "GL_ARB_matrix_palette not supported"); }
    | VTXATTRIB '[' vtxAttribNum ']' { $$ = 17 + $3; }
    ;

vtxAttribNum: INTEGER {
        if ($1 < 0 || $1 >= state->limits->max_attribs || $1 >= 47)
            FAIL(@1, "invalid vertex attribute reference");
        $$ = $1;
    }
    ;

vtxOptWeightNum: %empty { $$ = 0; }
    | '[' vtxWeightNum ']' { $$ = $2; }
    ;

vtxWeightNum: INTEGER
    ;

fragAttribItem: POSITION { $$ = 0; }
    | COLOR optColorType { $$ = 1 + $2; }
    | FOGCOORD { $$ = 3; }
    | TEXCOORD optTexCoordUnitNum { $$ = 4 + $2; }
    ;

PARAM_statement: PARAM_singleStmt
    | PARAM_multipleStmt
    ;

PARAM_singleStmt: PARAM IDENTIFIER paramSingleInit {
        arb_symbol *sym = arb_declare_variable(state, $2, ARB_SYM_PARAM, &@2);
        if (sym == nullptr) YYABORT;
        sym->param_file = $3.file;
        sym->param_begin = $3.begin;
        sym->param_length = $3.length;
        sym->param_swizzle = $3.swizzle;
    }
    ;

PARAM_multipleStmt: PARAM IDENTIFIER '[' optArraySize ']' paramMultipleInit {
        if ($4 != 0 && static_cast<uint32_t>($4) != $6.length) {
            free($2);
            FAIL(@4, "parameter array size and number of bindings must match");
        }
        arb_symbol *sym = arb_declare_variable(state, $2, ARB_SYM_PARAM, &@2);
        if (sym == nullptr) YYABORT;
        sym->param_file = $6.file;
        sym->param_begin = $6.begin;
        sym->param_length = $6.length;
        sym->param_swizzle = SWIZZLE_NOOP;
        sym->flags |= ARB_SYM_IS_ARRAY;
    }
    ;

optArraySize: %empty { $$ = 0; }
    | INTEGER {
        if ($1 < 1 || $1 > state->limits->max_parameters)
            FAIL(@1, "invalid parameter array size (size=%d max=%u)", $1,
                 static_cast<unsigned>(state->limits->max_parameters));
        $$ = $1;
    }
    ;

paramSingleInit: '=' paramSingleItemDecl { $$ = $2; }
    ;

paramMultipleInit: '=' '{' paramMultInitList '}' { $$ = $3; }
    ;

paramMultInitList: paramMultipleItem
    | paramMultInitList ',' paramMultipleItem {
        $$ = $1;
        if ($$.begin < 0) $$.begin = $3.begin;
        $$.length += $3.length;
    }
    ;

paramSingleItemDecl: stateSingleItem {
        if (!arb_symbol_from_state(state, &$$, $1)) FAIL_OOM(@1);
    }
    | programSingleItem {
        if (!arb_symbol_from_program_param(state, &$$, $1)) FAIL_OOM(@1);
    }
    | paramConstDecl {
        if (!arb_symbol_from_const(state, &$$, &$1, true)) FAIL_OOM(@1);
    }
    ;

paramSingleItemUse: stateSingleItem {
        if (!arb_symbol_from_state(state, &$$, $1)) FAIL_OOM(@1);
    }
    | programSingleItem {
        if (!arb_symbol_from_program_param(state, &$$, $1)) FAIL_OOM(@1);
    }
    | paramConstUse {
        if (!arb_symbol_from_const(state, &$$, &$1, true)) FAIL_OOM(@1);
    }
    ;

paramMultipleItem: stateMultipleItem {
        if (!arb_symbol_from_state(state, &$$, $1)) FAIL_OOM(@1);
    }
    | programMultipleItem {
        if (!arb_symbol_from_program_param(state, &$$, $1)) FAIL_OOM(@1);
    }
    | paramConstDecl {
        if (!arb_symbol_from_const(state, &$$, &$1, false)) FAIL_OOM(@1);
    }
    ;

stateMultipleItem: stateSingleItem { arb_copy_state($$, $1); }
    | STATE stateMatrixRows { arb_copy_state($$, $2); }
    ;

stateSingleItem: STATE stateMaterialItem { arb_copy_state($$, $2); }
    | STATE stateLightItem { arb_copy_state($$, $2); }
    | STATE stateLightModelItem { arb_copy_state($$, $2); }
    | STATE stateLightProdItem { arb_copy_state($$, $2); }
    | STATE stateTexGenItem { arb_copy_state($$, $2); }
    | STATE stateTexEnvItem { arb_copy_state($$, $2); }
    | STATE stateFogItem { arb_copy_state($$, $2); }
    | STATE stateClipPlaneItem { arb_copy_state($$, $2); }
    | STATE statePointItem { arb_copy_state($$, $2); }
    | STATE stateMatrixRow { arb_copy_state($$, $2); }
    | STATE stateDepthItem { arb_copy_state($$, $2); }
    ;

stateMaterialItem: MATERIAL optFaceType stateMatProperty { arb_set_state($$, STATEVAR_MATERIAL, $2, $3); }
    ;

stateMatProperty: ambDiffSpecProperty
    | EMISSION { $$ = STATEVAR_EMISSION; }
    | SHININESS { $$ = STATEVAR_SHININESS; }
    ;

stateLightItem: LIGHT '[' stateLightNumber ']' stateLightProperty {
        arb_set_state($$, STATEVAR_LIGHT, $3, $5);
    }
    ;

stateLightProperty: ambDiffSpecProperty
    | POSITION { $$ = STATEVAR_POSITION; }
    | ATTENUATION {
        if (!state->ctx->extensions.ARB_point_parameters) FAIL(@1, "GL_ARB_point_parameters not supported");
        $$ = STATEVAR_ATTENUATION;
    }
    | SPOT stateSpotProperty { $$ = $2; }
    | HALF { $$ = STATEVAR_HALF_VECTOR; }
    ;

stateSpotProperty: DIRECTION { $$ = STATEVAR_SPOT_DIRECTION; }
    ;

stateLightModelItem: LIGHTMODEL stateLModProperty { arb_copy_state($$, $2); }
    ;

stateLModProperty: AMBIENT { arb_set_state($$, STATEVAR_LIGHTMODEL_AMBIENT); }
    | optFaceType SCENECOLOR { arb_set_state($$, STATEVAR_LIGHTMODEL_SCENECOLOR, $1); }
    ;

stateLightProdItem: LIGHTPROD '[' stateLightNumber ']' optFaceType stateLProdProperty {
        arb_set_state($$, STATEVAR_LIGHTPROD, $3, $5, $6);
    }
    ;

stateLProdProperty: ambDiffSpecProperty
    ;

stateTexEnvItem: TEXENV optLegacyTexUnitNum stateTexEnvProperty {
        arb_set_state($$, STATEVAR_TEXENV_COLOR, $2);
    }
    ;

stateTexEnvProperty: COLOR { $$ = STATEVAR_TEXENV_COLOR; }
    ;

ambDiffSpecProperty: AMBIENT { $$ = STATEVAR_AMBIENT; }
    | DIFFUSE { $$ = STATEVAR_DIFFUSE; }
    | SPECULAR { $$ = STATEVAR_SPECULAR; }
    ;

stateLightNumber: INTEGER {
        if ($1 < 0 || static_cast<uint32_t>($1) >= state->max_lights) FAIL(@1, "invalid light selector");
        $$ = $1;
    }
    ;

stateTexGenItem: TEXGEN optTexCoordUnitNum stateTexGenType stateTexGenCoord {
        arb_set_state($$, STATEVAR_TEXGEN, $2, $3 + $4);
    }
    ;

stateTexGenType: EYE { $$ = STATEVAR_TEXGEN_EYE_S; }
    | OBJECT { $$ = STATEVAR_TEXGEN_OBJECT_S; }
    ;

stateTexGenCoord: TEXGEN_S { $$ = 0; }
    | TEXGEN_T { $$ = 1; }
    | TEXGEN_R { $$ = 2; }
    | TEXGEN_Q { $$ = 3; }
    ;

stateFogItem: FOG stateFogProperty { arb_set_state($$, $2); }
    ;

stateFogProperty: COLOR { $$ = STATEVAR_FOG_COLOR; }
    | PARAMS { $$ = STATEVAR_FOG_PARAMS; }
    ;

stateClipPlaneItem: CLIP '[' stateClipPlaneNum ']' PLANE { arb_set_state($$, STATEVAR_CLIPPLANE, $3); }
    ;

stateClipPlaneNum: INTEGER {
        if ($1 < 0 || static_cast<uint32_t>($1) >= state->max_clip_planes) FAIL(@1, "invalid clip plane selector");
        $$ = $1;
    }
    ;

statePointItem: POINT_TOK statePointProperty { arb_set_state($$, $2); }
    ;

statePointProperty: SIZE_TOK { $$ = STATEVAR_POINT_SIZE; }
    | ATTENUATION { $$ = STATEVAR_POINT_ATTENUATION; }
    ;

stateMatrixRow: stateMatrixItem ROW '[' stateMatrixRowNum ']' {
        arb_copy_state($$, $1);
        $$[2] = $$[3] = $4;
    }
    ;

stateMatrixRows: stateMatrixItem optMatrixRows {
        arb_copy_state($$, $1);
        $$[2] = $2[2];
        $$[3] = $2[3];
    }
    ;

optMatrixRows: %empty { arb_set_state($$, 0, 0, 0, 3); }
    | ROW '[' stateMatrixRowNum DOT_DOT stateMatrixRowNum ']' {
        if ($5 < $3) FAIL(@3, "invalid matrix row range");
        arb_set_state($$, 0, 0, $3, $5);
    }
    ;

stateMatrixItem: MATRIX stateMatrixName stateOptMatModifier {
        arb_set_state($$, $2[0], $2[1], 0, 0, $3);
    }
    ;

stateOptMatModifier: %empty { $$ = 0; }
    | stateMatModifier
    ;

stateMatModifier: INVERSE { $$ = STATEVAR_MATRIX_INVERSE; }
    | TRANSPOSE { $$ = STATEVAR_MATRIX_TRANSPOSE; }
    | INVTRANS { $$ = STATEVAR_MATRIX_INVTRANS; }
    ;

stateMatrixRowNum: INTEGER {
        if ($1 < 0 || $1 > 3) FAIL(@1, "invalid matrix row reference");
        $$ = $1;
    }
    ;

stateMatrixName: MODELVIEW stateOptModMatNum { arb_set_state($$, STATEVAR_MODELVIEW_MATRIX, $2); }
    | PROJECTION { arb_set_state($$, STATEVAR_PROJECTION_MATRIX); }
    | MVP { arb_set_state($$, STATEVAR_MVP_MATRIX); }
    | TEXTURE optTexCoordUnitNum { arb_set_state($$, STATEVAR_TEXTURE_MATRIX, $2); }
    | PALETTE '[' statePaletteMatNum ']' { FAIL(@1, "GL_ARB_matrix_palette not supported"); }
    | MAT_PROGRAM '[' stateProgramMatNum ']' { arb_set_state($$, STATEVAR_PROGRAM_MATRIX, $3); }
    ;

stateOptModMatNum: %empty { $$ = 0; }
    | '[' stateModMatNum ']' { $$ = $2; }
    ;

stateModMatNum: INTEGER {
        if ($1 != 0) FAIL(@1, "invalid modelview matrix index");
        $$ = $1;
    }
    ;

statePaletteMatNum: INTEGER
    ;

stateProgramMatNum: INTEGER {
        if ($1 < 0 || static_cast<uint32_t>($1) >= state->max_program_matrices)
            FAIL(@1, "invalid program matrix selector");
        $$ = $1;
    }
    ;

stateDepthItem: DEPTH RANGE { arb_set_state($$, STATEVAR_DEPTH_RANGE); }
    ;

programSingleItem: progEnvParam { arb_copy_state($$, $1); }
    | progLocalParam { arb_copy_state($$, $1); }
    ;

programMultipleItem: progEnvParams { arb_copy_state($$, $1); }
    | progLocalParams { arb_copy_state($$, $1); }
    ;

progEnvParams: PROGRAM ENV '[' progEnvParamNums ']' {
        arb_set_state($$, state->program_state_token, STATEVAR_ENV, $4[2], $4[3]);
    }
    ;

progEnvParamNums: progEnvParamNum { arb_set_state($$, 0, 0, $1, $1); }
    | progEnvParamNum DOT_DOT progEnvParamNum { arb_set_state($$, 0, 0, $1, $3); }
    ;

progEnvParam: PROGRAM ENV '[' progEnvParamNum ']' {
        arb_set_state($$, state->program_state_token, STATEVAR_ENV, $4, $4);
    }
    ;

progLocalParams: PROGRAM LOCAL '[' progLocalParamNums ']' {
        arb_set_state($$, state->program_state_token, STATEVAR_LOCAL, $4[2], $4[3]);
    }
    ;

progLocalParamNums: progLocalParamNum { arb_set_state($$, 0, 0, $1, $1); }
    | progLocalParamNum DOT_DOT progLocalParamNum { arb_set_state($$, 0, 0, $1, $3); }
    ;

progLocalParam: PROGRAM LOCAL '[' progLocalParamNum ']' {
        arb_set_state($$, state->program_state_token, STATEVAR_LOCAL, $4, $4);
    }
    ;

progEnvParamNum: INTEGER {
        if ($1 < 0 || $1 >= state->limits->max_env_params) FAIL(@1, "invalid environment parameter reference");
        $$ = $1;
    }
    ;

progLocalParamNum: INTEGER {
        if ($1 < 0 || $1 >= state->limits->max_local_params) FAIL(@1, "invalid local parameter reference");
        $$ = $1;
    }
    ;

paramConstDecl: paramConstScalarDecl
    | paramConstVector
    ;

paramConstUse: paramConstScalarUse
    | paramConstVector
    ;

paramConstScalarDecl: signedFloatConstant { $$ = arb_const_vector{4, {$1, $1, $1, $1}}; }
    ;

paramConstScalarUse: REAL { $$ = arb_const_vector{1, {$1, $1, $1, $1}}; }
    | INTEGER {
        const float v = static_cast<float>($1);
        $$ = arb_const_vector{1, {v, v, v, v}};
    }
    ;

paramConstVector: '{' signedFloatConstant '}' { $$ = arb_const_vector{4, {$2, 0.0f, 0.0f, 1.0f}}; }
    | '{' signedFloatConstant ',' signedFloatConstant '}' { $$ = arb_const_vector{4, {$2, $4, 0.0f, 1.0f}}; }
    | '{' signedFloatConstant ',' signedFloatConstant ',' signedFloatConstant '}' {
        $$ = arb_const_vector{4, {$2, $4, $6, 1.0f}};
    }
    | '{' signedFloatConstant ',' signedFloatConstant ',' signedFloatConstant ',' signedFloatConstant '}' {
        $$ = arb_const_vector{4, {$2, $4, $6, $8}};
    }
    ;

signedFloatConstant: optionalSign REAL { $$ = $1 ? -$2 : $2; }
    | optionalSign INTEGER { $$ = static_cast<float>($1 ? -static_cast<int64_t>($2) : $2); }
    ;

optionalSign: '+' { $$ = 0; }
    | '-' { $$ = 1; }
    | %empty { $$ = 0; }
    ;

TEMP_statement: optVarSize TEMP <integer>{ $$ = $2; } varNameList {
        /* The kind is read by varNameList below the list. */
        (void)$3;
        free($1);
    }
    ;

optVarSize: string {
        if (!(state->options & ARB_OPT_NV_FRAGMENT)) {
            free($1);
            FAIL(@1, "unexpected IDENTIFIER");
        }
        if (strcmp($1, "SHORT") != 0 && strcmp($1, "LONG") != 0) {
            arb_parse_errorf(&@1, state, "invalid storage size specifier \"%s\"", $1);
            free($1);
            YYABORT;
        }
        $$ = $1;
    }
    | %empty { $$ = nullptr; }
    ;

ADDRESS_statement: ADDRESS <integer>{ $$ = $1; } varNameList { (void)$2; }
    ;

varNameList: varNameList ',' IDENTIFIER {
        if (arb_declare_variable(state, $3, static_cast<uint32_t>($<integer>0), &@3) == nullptr) YYABORT;
    }
    | IDENTIFIER {
        if (arb_declare_variable(state, $1, static_cast<uint32_t>($<integer>0), &@1) == nullptr) YYABORT;
    }
    ;

OUTPUT_statement: optVarSize OUTPUT IDENTIFIER '=' resultBinding {
        free($1);
        arb_symbol *sym = arb_declare_variable(state, $3, ARB_SYM_OUTPUT, &@3);
        if (sym == nullptr) YYABORT;
        sym->output_binding = static_cast<uint32_t>($5);
    }
    ;

resultBinding: RESULT POSITION {
        if (state->mode != ARB_MODE_VERTEX) FAIL(@2, "invalid program result name");
        $$ = 0;
    }
    | RESULT FOGCOORD {
        if (state->mode != ARB_MODE_VERTEX) FAIL(@2, "invalid program result name");
        $$ = 3;
    }
    | RESULT resultColBinding { $$ = $2; }
    | RESULT POINTSIZE {
        if (state->mode != ARB_MODE_VERTEX) FAIL(@2, "invalid program result name");
        $$ = 12;
    }
    | RESULT TEXCOORD optTexCoordUnitNum {
        if (state->mode != ARB_MODE_VERTEX) FAIL(@2, "invalid program result name");
        $$ = 4 + $3;
    }
    | RESULT DEPTH {
        if (state->mode != ARB_MODE_FRAGMENT) FAIL(@2, "invalid program result name");
        $$ = 0;
    }
    ;

resultColBinding: COLOR optResultFaceType optResultColorType { $$ = $2 + $3; }
    ;

optResultFaceType: %empty {
        if (state->mode == ARB_MODE_VERTEX) $$ = 1;
        else $$ = (state->options & ARB_OPT_DRAW_BUFFERS) ? 4 : 2;
    }
    | '[' INTEGER ']' {
        if (state->mode == ARB_MODE_VERTEX) FAIL(@1, "invalid program result name");
        if (!(state->options & ARB_OPT_DRAW_BUFFERS))
            FAIL(@2, "result.color[] used without `OPTION ARB_draw_buffers' or `OPTION ATI_draw_buffers'");
        if ($2 < 0 || static_cast<uint32_t>($2) >= state->max_draw_buffers)
            FAIL(@2, "result.color[] exceeds MAX_DRAW_BUFFERS_ARB");
        $$ = 4 + $2;
    }
    | FRONT {
        if (state->mode != ARB_MODE_VERTEX) FAIL(@1, "invalid program result name");
        $$ = 1;
    }
    | BACK {
        if (state->mode != ARB_MODE_VERTEX) FAIL(@1, "invalid program result name");
        $$ = 13;
    }
    ;

optResultColorType: %empty { $$ = 0; }
    | PRIMARY {
        if (state->mode != ARB_MODE_VERTEX) FAIL(@1, "invalid program result name");
        $$ = 0;
    }
    | SECONDARY {
        if (state->mode != ARB_MODE_VERTEX) FAIL(@1, "invalid program result name");
        $$ = 1;
    }
    ;

optFaceType: %empty { $$ = 0; }
    | FRONT { $$ = 0; }
    | BACK { $$ = 1; }
    ;

optColorType: %empty { $$ = 0; }
    | PRIMARY { $$ = 0; }
    | SECONDARY { $$ = 1; }
    ;

optTexCoordUnitNum: %empty { $$ = 0; }
    | '[' texCoordUnitNum ']' { $$ = $2; }
    ;

optTexImageUnitNum: %empty { $$ = 0; }
    | '[' texImageUnitNum ']' { $$ = $2; }
    ;

optLegacyTexUnitNum: %empty { $$ = 0; }
    | '[' legacyTexUnitNum ']' { $$ = $2; }
    ;

texCoordUnitNum: INTEGER {
        if ($1 < 0 || static_cast<uint32_t>($1) >= state->max_texture_coord_units)
            FAIL(@1, "invalid texture coordinate unit selector");
        $$ = $1;
    }
    ;

texImageUnitNum: INTEGER {
        if ($1 < 0 || static_cast<uint32_t>($1) >= state->max_texture_image_units)
            FAIL(@1, "invalid texture image unit selector");
        $$ = $1;
    }
    ;

legacyTexUnitNum: INTEGER {
        if ($1 < 0 || static_cast<uint32_t>($1) >= state->max_texture_units)
            FAIL(@1, "invalid texture unit selector");
        $$ = $1;
    }
    ;

ALIAS_statement: ALIAS IDENTIFIER '=' USED_IDENTIFIER {
        arb_symbol *target = arb_find_symbol(state, $4);
        free($4);
        const bool ok = arb_declare_alias(state, $2, target, &@2, &@4);
        free($2);
        if (!ok) YYABORT;
    }
    ;

string: IDENTIFIER
    | USED_IDENTIFIER
    ;

%%

static int _vorn_program_lex(arb_value *value, arb_location *loc, arb_parse_state *state) {
    const int token = arb_lexer_next(value, loc, state->scanner);
    if (token >= 0) return token;
    arb_parse_out_of_memory(loc, state);
    return _VORN_PROGRAM_error;
}

static int yyreport_syntax_error(const yypcontext_t *ctx, arb_parse_state *state) {
    enum { max_expected = GLSL_SYNTAX_MAX_EXPECTED };
    yysymbol_kind_t expected[max_expected];
    const int count = yypcontext_expected_tokens(ctx, expected, max_expected);
    const char *names[max_expected];
    for (int i = 0; i < count; i++)
        names[i] = glsl_syntax_symbol_name(yysymbol_name(expected[i]), expected[i] == YYSYMBOL_YYEOF,
                                           expected[i] == YYSYMBOL_YYUNDEF);
    const yysymbol_kind_t lookahead = yypcontext_token(ctx);
    const char *unexpected = lookahead == YYSYMBOL_YYEMPTY
        ? nullptr
        : glsl_syntax_symbol_name(yysymbol_name(lookahead), lookahead == YYSYMBOL_YYEOF,
                                  lookahead == YYSYMBOL_YYUNDEF);
    char text[GLSL_SYNTAX_MESSAGE_SIZE];
    glsl_format_syntax_error(text, sizeof text, unexpected, names, count < 0 ? 0 : count);
    arb_parse_error(yypcontext_location(ctx), state, text);
    return 0;
}

static void _vorn_program_error(arb_location *loc, arb_parse_state *state, const char *msg) {
    arb_parse_error(loc, state, msg);
}

int arb_parser_state_count() { return YYNSTATES; }
