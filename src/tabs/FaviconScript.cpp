/*
 * Supplies the page script that picks a site's icon address. Its body is a self-calling function,
 * which keeps its constants out of the page's globals.
 */
#include "tabs/FaviconScript.hpp"

namespace quarn {

std::string_view faviconCandidateScript() {
    // The href attribute is only tested for emptiness; the property is returned because it is
    // resolved to an absolute address.
    return R"JS((() => {
  const links = Array.from(document.querySelectorAll(
      "link[rel~='icon'], link[rel='apple-touch-icon'], link[rel='shortcut icon']"));
  const sizes = ['32', '48', '64', '96', '128', '180', '192'];
  const chosen =
      links.find(l => (l.getAttribute('rel') || '').toLowerCase().includes('apple-touch-icon')) ||
      links.find(l => { const s = l.getAttribute('sizes') || ''; return sizes.some(n => s.includes(n)); }) ||
      links[0];
  if (chosen && (chosen.getAttribute('href') || '') !== '') return chosen.href;
  return new URL('/favicon.ico', document.location.href).href;
})())JS";
}

}  // namespace quarn
