#pragma once

namespace ombrix_memory::vector {

// Makes sqlite-vec's `vec0` module available to every connection the process
// opens afterwards. Runs once per process; concurrent first calls wait for the
// one registration. A module that cannot be loaded leaves `vec0` missing, which
// shows up as an error on the first statement that uses it.
void register_extension();

}  // namespace ombrix_memory::vector
