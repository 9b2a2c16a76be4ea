// Read by Doxygen only: the standard templates that kelvo's headers
// specialise and Doxygen's built-in list lacks.
namespace std {
namespace chrono {
template <class Rep>
struct duration_values;
}  // namespace chrono
}  // namespace std
