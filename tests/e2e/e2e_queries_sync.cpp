// Queries and synchronisation as programs use them: occlusion queries counting samples,
// conditional rendering on their result, timer and time-stamp queries, fence syncs, and the
// clipper's output primitives of the pipeline-statistics queries.
#include <ios>
#include <string>

#include "e2e.h"

// Each context kind draws the same depth-tested scene. Desktop kinds query GL_SAMPLES_PASSED and
// expect exact counts, which hold for one sample per pixel. The ES 3.0 kind uses the boolean
// GL_ANY_SAMPLES_PASSED, so the same draws must read 1 there.
E2E_CASE(occlusion_queries_count_samples) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 16, .height = 16});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        const bool es = k == e2e::kind::es30;
        GLuint q[2] = {};
        gl.GenQueries(2, q);
        gl.ClearColor(0, 0, 0, 1);
        // The depth clear value is still its initial 1.0, so the first rectangle passes GL_LESS
        // everywhere it covers.
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_LESS);
        // A quarter of the window at depth 0 (stored 0.5), then the whole window behind it.
        const GLenum target = es ? GL_ANY_SAMPLES_PASSED : GL_SAMPLES_PASSED;
        // Only one query may be active per target, so q[0] has to end before q[1] begins.
        gl.BeginQuery(target, q[0]);
        const float green[4] = {0, 1, 0, 1};
        // Clip coordinates -1 to 0 cover pixels 0 to 7 of 16 on both axes, so 8 x 8 = 64 samples
        // pass.
        c.fill_rect(-1, -1, 0, 0, green, 0.0f);
        gl.EndQuery(target);
        gl.BeginQuery(target, q[1]);
        // Depth 0.5 is stored as 0.75. It loses to 0.5 in the green quarter and beats the cleared
        // 1.0 elsewhere, leaving 256 - 64 = 192 samples.
        c.fill(1, 0, 0, 1, 0.5f);
        gl.EndQuery(target);
        GLuint first = 0, second = 0, available = 0;
        // Reading GL_QUERY_RESULT blocks until q[1] is finished. The earlier q[0] must then be
        // finished too, so its availability can be checked below without polling.
        gl.GetQueryObjectuiv(q[1], GL_QUERY_RESULT, &second);
        gl.GetQueryObjectuiv(q[0], GL_QUERY_RESULT_AVAILABLE, &available);
        gl.GetQueryObjectuiv(q[0], GL_QUERY_RESULT, &first);
        E2E_CHECK_EQ(available, static_cast<GLuint>(GL_TRUE)) << e2e::kind_name(k);
        if (es) {
            E2E_CHECK_EQ(first, 1u);
            E2E_CHECK_EQ(second, 1u);
        } else {
            E2E_CHECK_EQ(first, 64u) << e2e::kind_name(k);
            E2E_CHECK_EQ(second, 192u) << e2e::kind_name(k);
        }
        // Nothing passes behind everything: an any-samples query reads false.
        GLuint none = 0;
        gl.GenQueries(1, &none);
        gl.BeginQuery(GL_ANY_SAMPLES_PASSED, none);
        // Stored depth 0.95 lies behind both 0.5 and 0.75, so this draw also leaves the colours
        // alone for the pixel checks below.
        c.fill(0, 0, 1, 1, 0.9f);
        gl.EndQuery(GL_ANY_SAMPLES_PASSED);
        // Starts at a value no any-samples query returns, so a result that is never written fails
        // the check.
        GLuint any = 7;
        gl.GetQueryObjectuiv(none, GL_QUERY_RESULT, &any);
        E2E_CHECK_EQ(any, 0u) << e2e::kind_name(k);
        E2E_CHECK_PIXEL(c, 2, 2, 0, 255, 0, 255) << e2e::kind_name(k);
        E2E_CHECK_PIXEL(c, 12, 12, 255, 0, 0, 255) << e2e::kind_name(k);
        gl.DeleteQueries(2, q);
        gl.DeleteQueries(1, &none);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// glBeginConditionalRender: a draw runs only when the query saw samples.
E2E_CASE(conditional_render_follows_the_query) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        GLuint seen = 0, hidden = 0;
        gl.GenQueries(1, &seen);
        gl.GenQueries(1, &hidden);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The depth function stays at its initial GL_LESS: the first fill passes against the
        // cleared depth, and the second, farther one fails everywhere.
        gl.Enable(GL_DEPTH_TEST);
        gl.BeginQuery(GL_SAMPLES_PASSED, seen);
        c.fill(0.2f, 0.2f, 0.2f, 1, 0.0f);
        gl.EndQuery(GL_SAMPLES_PASSED);
        gl.BeginQuery(GL_SAMPLES_PASSED, hidden);
        c.fill(0.4f, 0.4f, 0.4f, 1, 0.5f);  // behind: no sample passes
        gl.EndQuery(GL_SAMPLES_PASSED);
        // With the depth test off, depth left by the two query draws cannot reject the fills
        // below; only the query result decides whether they appear.
        gl.Disable(GL_DEPTH_TEST);
        for (GLenum mode : {GL_QUERY_WAIT, GL_QUERY_NO_WAIT, GL_QUERY_BY_REGION_WAIT}) {
            // This clear wipes the green of the previous mode. It stays outside the conditional
            // block because glClear is itself discarded when the condition fails.
            gl.Clear(GL_COLOR_BUFFER_BIT);
            gl.BeginConditionalRender(hidden, mode);
            c.fill(1, 0, 0, 1);
            gl.EndConditionalRender();
            E2E_CHECK_PIXEL(c, 4, 4, 0, 0, 0, 255) << e2e::kind_name(k) << " mode " << e2e::hex(mode);
            gl.BeginConditionalRender(seen, mode);
            c.fill(0, 1, 0, 1);
            gl.EndConditionalRender();
            E2E_CHECK_PIXEL(c, 4, 4, 0, 255, 0, 255) << e2e::kind_name(k) << " mode " << e2e::hex(mode);
        }
        gl.DeleteQueries(1, &seen);
        gl.DeleteQueries(1, &hidden);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// Timer queries (3.3): elapsed time of some work is counted, time stamps do not go back.
E2E_CASE(timer_queries) {
    e2e::context c({.kind = e2e::kind::core33, .width = 64, .height = 64});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLuint q[3] = {};
    gl.GenQueries(3, q);
    // A time stamp is a single point, not a begin/end pair, so q[0] and q[2] can bracket the
    // elapsed-time query.
    gl.QueryCounter(q[0], GL_TIMESTAMP);
    gl.BeginQuery(GL_TIME_ELAPSED, q[1]);
    // Twenty full fills, with red from 0 to 0.95, give the timer some work to measure.
    for (int i = 0; i < 20; ++i) c.fill(i / 20.0f, 0, 0, 1);
    gl.EndQuery(GL_TIME_ELAPSED);
    gl.QueryCounter(q[2], GL_TIMESTAMP);
    // Times are in nanoseconds; 32 bits would overflow after about 4.3 seconds, hence the 64-bit
    // results.
    GLuint64 t0 = 0, elapsed = 0, t1 = 0;
    gl.GetQueryObjectui64v(q[0], GL_QUERY_RESULT, &t0);
    gl.GetQueryObjectui64v(q[1], GL_QUERY_RESULT, &elapsed);
    gl.GetQueryObjectui64v(q[2], GL_QUERY_RESULT, &t1);
    E2E_CHECK(t1 >= t0) << t0 << " then " << t1;
    E2E_CHECK(elapsed > 0);
    // Allows 1,000,000 ns (1 ms) of slack: stamps 3 ms apart accept up to 4 ms elapsed. The
    // subtraction is unsigned, so it means something only if t1 >= t0 held above.
    E2E_CHECK(elapsed <= t1 - t0 + 1000000) << elapsed << " of " << (t1 - t0);
    GLint bits = 0;
    // 30 bits of nanoseconds hold about 1.07 seconds before the counter wraps.
    gl.GetQueryiv(GL_TIME_ELAPSED, GL_QUERY_COUNTER_BITS, &bits);
    E2E_CHECK(bits >= 30) << bits;
    gl.DeleteQueries(3, q);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A fence after drawing is signalled once waited on; the draw is complete when it is.
E2E_CASE(fence_syncs) {
    for (e2e::kind k : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        c.fill(0, 0, 1, 1);
        GLsync s = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        E2E_REQUIRE(s != nullptr);
        E2E_CHECK_EQ(gl.IsSync(s), static_cast<GLboolean>(GL_TRUE));
        // The flush flag makes sure the fence is submitted; without it the wait could run out its
        // whole timeout of one second. Either success code is fine, depending on whether the fence
        // was reached before the call.
        const GLenum r = gl.ClientWaitSync(s, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
        E2E_CHECK(r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED) << e2e::hex(r);
        GLint status = 0;
        gl.GetSynciv(s, GL_SYNC_STATUS, 1, nullptr, &status);
        E2E_CHECK_EQ(status, GL_SIGNALED);
        // A server-side wait takes no flags and no timeout other than GL_TIMEOUT_IGNORED. The
        // fence is already signalled, so nothing is held up.
        gl.WaitSync(s, 0, GL_TIMEOUT_IGNORED);
        E2E_CHECK_PIXEL(c, 4, 4, 0, 0, 255, 255);
        // No wait is pending on the fence, so deletion takes effect at once and the name stops
        // being a sync.
        gl.DeleteSync(s);
        E2E_CHECK_EQ(gl.IsSync(s), static_cast<GLboolean>(GL_FALSE));
        // Bad arguments: flags of glFenceSync, a deleted sync.
        E2E_CHECK(gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 1) == nullptr);
        // The error is read after each bad call, since an unread GL error would hide the one from
        // the next call.
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
        gl.ClientWaitSync(s, 0, 0);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
    }
}

// GL_CLIPPING_OUTPUT_PRIMITIVES_ARB counts the primitives the clipper gives to the
// rasterizer, lines as well as triangles: lines, strips and loops of lines inside the view
// volume pass whole, one output each. Only the context kinds that list
// GL_ARB_pipeline_statistics_query are asked.
E2E_CASE(clipping_output_primitives_of_every_type) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 16, .height = 16});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok() || !e2e::has_extension(c.gl, "GL_ARB_pipeline_statistics_query")) continue;
        const e2e::gl_api &gl = c.gl;
        const bool core = k == e2e::kind::core33;
        const std::string vs = std::string(core ? "#version 330\n" : "#version 130\n") +
                               "in vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
        const std::string fs = std::string(core ? "#version 330\n" : "#version 130\n") +
                               "out vec4 o;\nvoid main() { o = vec4(1.0); }\n";
        // glBindAttribLocation affects only a later link, so the binding is handed over as a
        // callback. Location 0 is the array set up below.
        const GLuint p = c.program(vs.c_str(), nullptr, fs.c_str(),
                                   [&](GLuint prog) { gl.BindAttribLocation(prog, 0, "position"); });
        E2E_REQUIRE(p != 0);
        GLuint vao = 0, buffer = 0, query = 0;
        // A core profile has no default vertex array object, so one must be bound before
        // attributes are set and drawn.
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        gl.GenBuffers(1, &buffer);
        gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
        // All four corners lie within 0.5 of the centre, so the clipper neither drops nor splits a
        // primitive and the counts follow from the vertex counts alone.
        const float square[8] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.25f};
        gl.BufferData(GL_ARRAY_BUFFER, sizeof square, square, GL_STATIC_DRAW);
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.EnableVertexAttribArray(0);
        gl.UseProgram(p);
        gl.GenQueries(1, &query);
        // For n vertices, separate lines give n / 2, a strip n - 1, a loop n because of its
        // closing segment, and a fan n - 2 triangles. Four vertices therefore give 2, 3, 4 and 2.
        const struct {
            GLenum mode;
            GLsizei count;
            GLuint want;
        } draws[] = {{GL_LINES, 4, 2}, {GL_LINE_STRIP, 4, 3}, {GL_LINE_LOOP, 4, 4}, {GL_LINE_STRIP, 2, 1},
                     {GL_TRIANGLES, 3, 1}, {GL_TRIANGLE_FAN, 4, 2}};
        for (const auto &d : draws) {
            // Beginning the query again resets its count, so one object serves all draws as long
            // as each result is read before the next begin.
            gl.BeginQuery(GL_CLIPPING_OUTPUT_PRIMITIVES_ARB, query);
            gl.DrawArrays(d.mode, 0, d.count);
            gl.EndQuery(GL_CLIPPING_OUTPUT_PRIMITIVES_ARB);
            GLuint got = 0;
            gl.GetQueryObjectuiv(query, GL_QUERY_RESULT, &got);
            // std::hex stays in force on a stream, so std::dec is needed to print the vertex count
            // in decimal.
            E2E_CHECK_EQ(got, d.want) << e2e::kind_name(k) << ": mode 0x" << std::hex << d.mode << std::dec << " of "
                                      << d.count << " vertices";
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
        gl.DeleteQueries(1, &query);
        gl.DeleteBuffers(1, &buffer);
        gl.DeleteVertexArrays(1, &vao);
        // A program in use is only marked for deletion, so it is unbound first.
        gl.UseProgram(0);
        gl.DeleteProgram(p);
    }
}
