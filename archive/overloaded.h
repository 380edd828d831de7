// Overloaded{lambdas...}: one visitor for std::visit from a lambda a kind.
#pragma once

namespace archive {

template <typename... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace archive
