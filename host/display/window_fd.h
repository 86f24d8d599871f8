// driver_input_fd: the descriptor that turns readable when the window's
// driver has input (-1: none known).
#pragma once

struct SDL_Window;

namespace host {

int driver_input_fd(SDL_Window* window);

}  // namespace host
