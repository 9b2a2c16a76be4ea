// A stand-in for a deliverable that carries only the category classes: one
// category of its own over the base behaviour, and nothing of the codes'
// text, the standard-library adapter or the system category object.
#include <kelvo/system/detail/emit_categories.hpp>
#include <kelvo/system/error_code.hpp>

namespace kelvo {
namespace probe {

class KELVO_SYSTEM_DECL probe_error_category : public system::error_category {
public:
    using system::error_category::message;
    KELVO_SYSTEM_DECL char const* name() const noexcept override { return "probe"; }
    KELVO_SYSTEM_DECL std::string message(int ev) const override { return ev ? "probe failure" : "no failure"; }
};

KELVO_SYSTEM_DECL system::error_category const& probe_category() noexcept
{
    static constexpr probe_error_category cat;
    return cat;
}

}  // namespace probe
}  // namespace kelvo
