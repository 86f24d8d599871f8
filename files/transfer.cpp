// The transfer file: one DOS file and its 512-byte block buffer.
#include "files/transfer.h"

#include <cstring>

#include "pc/dos.h"

TransferFile transfer_file;

// ---- DOS wrappers ------------------------------------------------------

int16_t file_open(const char* path, int16_t mode) {
    return dos_open(path, static_cast<uint8_t>(mode));
}

int16_t file_create(const char* path, int16_t attributes) {
    return dos_create(path, static_cast<uint16_t>(attributes));
}

int16_t file_close(int16_t handle) { return dos_close(handle); }

int16_t file_read(int16_t handle, void* buffer, int16_t n) {
    if (n < 0) return -DOS_EINVFNC;
    return dos_read(handle, buffer, static_cast<uint16_t>(n));
}

int16_t file_write(int16_t handle, const void* buffer, int16_t n) {
    if (n < 0) return -DOS_EINVFNC;
    return dos_write(handle, buffer, static_cast<uint16_t>(n));
}

// ---- The record --------------------------------------------------------

namespace {

TransferFile& tf = transfer_file;

bool bad_handle(int16_t handle) { return tf.is_open == 0 || handle != tf.handle; }

void start_fresh() {
    tf.is_open = 1;
    tf.position = 0;
    tf.count = 0;
    tf.end_seen = 0;
    tf.read_error = 0;
}

// Of `waiting` bytes at the front of buffer, `written` reached the disk:
// the rest moves to the front and waits for the next attempt.
void keep_unwritten(int16_t written, int16_t waiting) {
    if (written <= 0) return;
    int16_t rest = static_cast<int16_t>(waiting - written);
    std::memmove(tf.buffer, tf.buffer + written, static_cast<std::size_t>(rest));
    tf.position = rest;
}

}  // namespace

int16_t tf_open_read(const char* path, int16_t mode) {
    if (tf.is_open) return -1;
    int16_t h = file_open(path, mode);
    tf.handle = h;
    if (h < 0) return -1;
    start_fresh();
    return h;
}

int16_t tf_create(const char* path, int16_t attributes) {
    if (tf.is_open) return -1;
    int16_t h = file_create(path, attributes);
    tf.handle = h;
    if (h < 0) return -1;
    start_fresh();
    return 0;
}

int16_t tf_read(int16_t handle, unsigned char* destination, int16_t n) {
    if (bad_handle(handle)) return -1;
    if (tf.end_seen) return 0;
    for (int16_t i = 0; i < n; ++i) {
        if (tf.position == tf.count) {
            int16_t c = file_read(tf.handle, tf.buffer, TF_BLOCK);
            tf.count = c;
            if (c < 1) {
                tf.end_seen = 1;
                if (c < 0) tf.read_error = 1;
                tf.count = 0;  // nothing valid in buffer; keeps position <= count
                tf.position = 0;
                return i;
            }
            tf.position = 0;
        }
        destination[i] = tf.buffer[tf.position++];
    }
    return n;
}

namespace {

// The full block goes to the disk; false when it did not all go. Out of
// line, so that a byte stored into the block costs little.
[[gnu::noinline]] bool write_full_block() {
    int16_t w = file_write(tf.handle, tf.buffer, TF_BLOCK);
    if (w < TF_BLOCK) {
        keep_unwritten(w, TF_BLOCK);
        return false;
    }
    tf.position = 0;
    return true;
}

}  // namespace

int16_t tf_write(int16_t handle, const unsigned char* source, int16_t n) {
    if (bad_handle(handle)) return -1;
    for (int16_t i = 0; i < n; ++i) {
        // On failure this byte and those after it are not stored.
        if (tf.position == TF_BLOCK && !write_full_block()) return -1;
        tf.buffer[tf.position++] = source[i];
    }
    return n;
}

int16_t tf_flush(int16_t handle) {
    if (bad_handle(handle)) return -1;
    int16_t w = file_write(tf.handle, tf.buffer, tf.position);
    if (w < tf.position) {
        keep_unwritten(w, tf.position);
        return -1;
    }
    tf.position = 0;
    return 0;
}

int16_t tf_at_end(int16_t handle) {
    if (bad_handle(handle)) return 1;
    return tf.end_seen;
}

int16_t tf_close(int16_t handle) {
    if (bad_handle(handle)) return -1;
    file_close(tf.handle);
    tf.is_open = 0;
    return 1;
}

// ---- Lines -------------------------------------------------------------

namespace {

// The byte tf_read just delivered is still in buffer before position.
void push_back_byte() { --tf.position; }

}  // namespace

void tf_read_line(int16_t handle, char* line, int16_t len) {
    if (len < 1) return;
    int16_t i = 0;
    while (i < len) {
        unsigned char b;
        if (tf_read(handle, &b, 1) != 1) break;
        if (b == 10) break;
        if (b == 9) {
            do {
                line[i++] = ' ';
            } while (i % 8 != 0 && i < len);
            continue;
        }
        if ((b & 0x7F) < 32) continue;  // control bytes vanish
        if (i == len - 1 && i > 0) {
            push_back_byte();  // no room before the closing NUL: it starts the next piece
            break;
        }
        line[i++] = static_cast<char>(b);
    }
    line[len - 1] = 0;
    for (int16_t k = i; k < len; ++k) line[k] = 0;
}
