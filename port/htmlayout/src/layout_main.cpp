// htmlayout_layout: the layout process of one document. The engine starts it with its end of a
// socket on descriptor 3 and sends one load, then measures and look-ups, each answered in turn;
// the process ends when the engine closes the socket.
//
// Before it reads the markup it bounds itself (CPU time and memory, no core file): whatever the
// markup makes the parser, litehtml or an image decoder do, it cannot take more than these, and
// the engine sees the end of the process as a document it could not lay out.
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "htmlayout.h"
#include "port/htmlayout/src/layout_document.h"
#include "port/htmlayout/src/layout_limits.h"
#include "port/htmlayout/src/layout_wire.h"

namespace {

using namespace htmlayout;

constexpr int channel = 3;

// Nothing of the engine's but the socket: any other descriptor it passed on is closed.
void leave_the_engine_behind() {
    if (::syscall(SYS_close_range, channel + 1, ~0U, 0) != 0) {
        for (int fd = channel + 1; fd < 65536; ++fd) ::close(fd);
    }
    ::signal(SIGPIPE, SIG_IGN);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
}

// The process's limits: what the markup allows, and what its images add as they are decoded.
// The hard limits hold the most the images could add; the soft ones, which the kernel enforces,
// grow only by what the images decoded so far take.
class process_bounds {
public:
    void set(size_t markup_bytes) {
        base_ = layout_limits_for(markup_bytes);
        const layout_limits images = image_limits();
        hard_cpu_ = static_cast<rlim_t>(std::ceil(base_.cpu_seconds + images.cpu_seconds)) + 1;
        hard_data_ = base_.data_bytes + images.data_bytes;
        apply();
    }
    void image_starting(long long pixels, long long passes) {
        cpu_ += static_cast<double>(pixels) * passes * decode_seconds_per_pixel_pass;
        data_ += static_cast<size_t>(pixels) * decoding_bytes_per_pixel;
        apply();
    }
    void image_finished(long long pixels, long long kept) {
        data_ -= static_cast<size_t>(pixels) * decoding_bytes_per_pixel;
        data_ += static_cast<size_t>(kept) * image_bytes_per_pixel;
        apply();
    }

private:
    void apply() {
        // SIGXCPU ends the process at the soft CPU limit, SIGKILL a second later.
        const rlim_t cpu = std::min<rlim_t>(
            hard_cpu_ - 1, static_cast<rlim_t>(std::ceil(base_.cpu_seconds + cpu_)));
        const rlimit cpu_limit{cpu, hard_cpu_};
        ::setrlimit(RLIMIT_CPU, &cpu_limit);
        const rlimit data_limit{std::min(hard_data_, base_.data_bytes + data_), hard_data_};
        ::setrlimit(RLIMIT_DATA, &data_limit);
    }

    layout_limits base_{0, 0};
    rlim_t hard_cpu_ = 0;
    size_t hard_data_ = 0;
    double cpu_ = 0;
    size_t data_ = 0;
};

class protocol_error {};

// Asks the engine a question and waits for its answer, which must be of the kind expected.
message ask_engine(const message& question, message_kind expected) {
    message answer;
    if (!send_message(channel, question) || !receive_message(channel, answer) ||
        answer.kind != expected) {
        throw protocol_error();
    }
    return answer;
}

class server {
public:
    server() {
        document_.set_decode_watch(pango_container::decode_watch{
            [this](long long pixels, long long passes) { bounds_.image_starting(pixels, passes); },
            [this](long long pixels, long long kept) { bounds_.image_finished(pixels, kept); }});
        document_.set_resource_source([](const std::string& uri, std::string& bytes) {
            const message answer = ask_engine(
                wire_writer(message_kind::resource_wanted).str(uri).done(), message_kind::resource);
            wire_reader r(answer.payload);
            const bool supplied = r.u8() != 0;
            bytes = r.str();
            if (!r.finished()) throw protocol_error();
            return supplied;
        });
    }

    message serve(const message& request) {
        wire_reader r(request.payload);
        switch (request.kind) {
            case message_kind::load: {
                const std::string media_type = r.str();
                const std::string markup = r.str();
                if (!r.finished()) throw protocol_error();
                HPRESULT result = HPR_INVALID_STATE;
                if (!loaded_) {
                    loaded_ = true;
                    bounds_.set(markup.size());
                    document_.set_media_type(media_type);
                    result = document_.load(markup);
                }
                return wire_writer(message_kind::loaded).i32(result).done();
            }
            case message_kind::measure: {
                const std::string media_type = r.str();
                const int scaled_width = r.i32();
                const int page_height = r.i32();
                const bool ask_cuts = r.u8() != 0;
                if (!r.finished()) throw protocol_error();
                document_.set_media_type(media_type);
                layout_document::page_cut_hook hook;
                if (ask_cuts) {
                    hook = [](int top, int* extent) {
                        const message answer = ask_engine(
                            wire_writer(message_kind::page_cut).i32(top).i32(*extent).done(),
                            message_kind::page_extent);
                        wire_reader a(answer.payload);
                        *extent = a.i32();
                        if (!a.finished()) throw protocol_error();
                    };
                }
                page_layout layout;
                const HPRESULT result = document_.measure(scaled_width, page_height, hook, layout);
                wire_writer w(message_kind::measured);
                w.i32(result);
                if (result == HPR_OK) write_layout(w, layout);
                return std::move(w.done());
            }
            case message_kind::links: {
                wire_writer w(message_kind::link_list);
                write_links(w, document_.links());
                return std::move(w.done());
            }
            case message_kind::root: {
                const uint32_t root = document_.root();
                wire_writer w(message_kind::elements);
                w.u64(root ? 1 : 0);
                if (root) w.u32(root);
                return std::move(w.done());
            }
            case message_kind::select: {
                const uint32_t element = r.u32();
                const std::string selector = r.str();
                if (!r.finished()) throw protocol_error();
                const std::vector<uint32_t> found = document_.select(element, selector);
                wire_writer w(message_kind::elements);
                w.u64(found.size());
                for (uint32_t number : found) w.u32(number);
                return std::move(w.done());
            }
            case message_kind::text: {
                const uint32_t element = r.u32();
                if (!r.finished()) throw protocol_error();
                std::string text;
                const bool found = document_.text(element, text);
                return wire_writer(message_kind::element_text).u8(found).str(text).done();
            }
            default:
                throw protocol_error();
        }
    }

private:
    process_bounds bounds_;
    layout_document document_;
    bool loaded_ = false;
};

}  // namespace

int main() {
    leave_the_engine_behind();
    server s;
    message request;
    while (receive_message(channel, request)) {
        message answer;
        try {
            answer = s.serve(request);
        } catch (...) {
            // A broken exchange or memory that ran out: the engine sees the process end.
            return 3;
        }
        if (!send_message(channel, answer)) return 0;
    }
    return 0;
}
