// Placeholder until the renderer lands.
namespace zovtest {}
