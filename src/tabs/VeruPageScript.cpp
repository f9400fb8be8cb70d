/*
 * Holds the text of the script that reports hovering, presses and scrolling from a page, and
 * packages it for a controller. Pointer and key events send at once. Scroll events are gathered
 * into one measurement per animation frame.
 */
#include "tabs/VeruPageScript.hpp"

namespace quarn {

const std::string& veruPageScript() {
    // The script reads its posting function once, at its start; if it is not there by then, every
    // send does nothing. Progress is scrollTop over the scrollable height, held to 0...1: a 3000
    // pixel page in a 1000 pixel window at 500 gives 500 / 2000 = 0.25. The next report then needs
    // a change of 0.004, about 8 pixels, but a measurement of exactly 0 or 1 is sent regardless.
    // The divisor is at least 1, so a page that does not scroll gives no division by zero.
    static const std::string source = R"JS((function () {
  if (window.__qrnVeru) { return; }
  window.__qrnVeru = true;

  // The browser's web process extension gives this world the function that
  // carries a message to the page's own view.
  var post = window.__qrnVeruPost;
  function send(message) {
    if (typeof post !== 'function') { return; }
    try { post(message); } catch (error) {}
  }

  var current = null;
  var alt = false;
  var progressQueued = false;
  var lastProgress = -1;

  function linkOf(element) {
    for (var node = element; node && node !== document; node = node.parentNode) {
      if (node.tagName === 'A' && node.href) { return node; }
    }
    return null;
  }

  function report() {
    if (!current) {
      send({ t: 'hover', href: '' });
      return;
    }
    var box = current.getBoundingClientRect();
    var text = current.innerText || current.getAttribute('aria-label') || '';
    send({
      t: 'hover', href: current.href, text: text.trim().slice(0, 200),
      x: box.left, y: box.top, w: box.width, h: box.height,
      vw: window.innerWidth, vh: window.innerHeight, alt: alt
    });
  }

  document.addEventListener('mouseover', function (event) {
    var link = linkOf(event.target);
    if (link !== current) {
      current = link;
      alt = !!event.altKey;
      report();
    }
  }, true);

  document.addEventListener('mouseleave', function () {
    if (current) {
      current = null;
      report();
    }
  }, true);

  function keyChanged(event) {
    if (!!event.altKey !== alt) {
      alt = !!event.altKey;
      if (current) { report(); }
    }
  }
  document.addEventListener('keydown', keyChanged, true);
  document.addEventListener('keyup', keyChanged, true);

  document.addEventListener('mousedown', function (event) {
    var link = linkOf(event.target);
    if (link) {
      send({ t: 'press', href: link.href, x: event.clientX, y: event.clientY,
             vw: window.innerWidth, vh: window.innerHeight });
    }
  }, true);

  function measure() {
    var element = document.scrollingElement || document.documentElement;
    if (!element) { return; }
    var scrollable = Math.max(1, element.scrollHeight - window.innerHeight);
    var progress = Math.min(1, Math.max(0, element.scrollTop / scrollable));
    if (Math.abs(progress - lastProgress) >= 0.004 || progress === 0 || progress === 1) {
      send({ t: 'scroll', p: progress, y: element.scrollTop,
             tall: element.scrollHeight > window.innerHeight * 1.5 });
      lastProgress = progress;
    }
  }

  window.addEventListener('scroll', function () {
    if (progressQueued) { return; }
    progressQueued = true;
    window.requestAnimationFrame(function () {
      progressQueued = false;
      measure();
    });
  }, { capture: true, passive: true });

  if (window === window.top) { setTimeout(measure, 300); }
})();
)JS";
    return source;
}

// The source has to stay exactly veruPageScript(), because VeruPageBridge::install recognises an
// installed bridge by comparing that text.
PageScript veruPageBridgeScript() {
    return {veruPageScript(), PageScript::Injection::documentStart, true, PageScript::World::internal};
}

}  // namespace quarn
