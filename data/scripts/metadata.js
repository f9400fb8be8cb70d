// Page metadata as JSON text: head fields, social tags, headings, images,
// links, resource timings and navigation timing. Lengths are UTF-16 code units.
(() => {
    const MAX_LINKS = 500;
    const MAX_RESOURCES = 500;
    const MAX_HEADINGS = 60;
    const MAX_SOCIAL = 500;
    const MAX_LINK_TEXT = 120;
    const MAX_HEADING_TEXT = 160;

    // The first `limit` units, never ending inside a surrogate pair (a lone
    // half would make the whole result undecodable).
    const cut = (text, limit) => {
        if (text.length <= limit) return text;
        const code = text.charCodeAt(limit - 1);
        return text.slice(0, code >= 0xd800 && code <= 0xdbff ? limit - 1 : limit);
    };
    // The content of the first match, else its href as written, else "".
    const head = (selector) => {
        const element = document.querySelector(selector);
        if (!element) return "";
        return element.getAttribute("content") ?? element.getAttribute("href") ?? "";
    };
    const hostOf = (address) => {
        try {
            return new URL(address).hostname;
        } catch (e) {
            return "";
        }
    };
    const rounded = (value) => (Number.isFinite(value) ? Math.round(value) : 0);

    const social = {};
    for (const meta of document.querySelectorAll("meta[property^='og:'], meta[name^='twitter:']")) {
        const key = meta.getAttribute("property") ?? meta.getAttribute("name");
        social[key] = cut(meta.getAttribute("content") ?? "", MAX_SOCIAL);
    }

    const headings = Array.from(document.querySelectorAll("h1, h2"))
        .slice(0, MAX_HEADINGS)
        .map((h) => ({level: h.tagName.toUpperCase(), text: cut((h.innerText || "").trim(), MAX_HEADING_TEXT)}));

    const images = Array.from(document.images);
    const imagesWithoutAlt = images.filter((img) => !img.getAttribute("alt")).length;

    const pageHost = location.hostname;
    const links = Array.from(document.querySelectorAll("a[href]"))
        .slice(0, MAX_LINKS)
        .map((a) => {
            // SVG links keep their address in an animated value.
            let href = a.href;
            if (typeof href !== "string") {
                try {
                    href = new URL(a.getAttribute("href"), document.baseURI).href;
                } catch (e) {
                    href = a.getAttribute("href") ?? "";
                }
            }
            const text = (a.innerText || "").trim() || (a.getAttribute("aria-label") ?? "").trim();
            return {
                text: cut(text, MAX_LINK_TEXT),
                href,
                rel: a.getAttribute("rel") ?? "",
                external: hostOf(href) !== pageHost,
            };
        });

    const resources = performance.getEntriesByType("resource")
        .slice(0, MAX_RESOURCES)
        .map((entry) => ({
            name: entry.name,
            type: entry.initiatorType || "",
            duration: rounded(entry.duration),
            start: rounded(entry.startTime),
            size: rounded(entry.transferSize),
            protocol: entry.nextHopProtocol || "",
        }));

    const navigation = performance.getEntriesByType("navigation")[0];
    const timing = navigation
        ? {
            domContentLoaded: rounded(navigation.domContentLoadedEventEnd),
            load: rounded(navigation.loadEventEnd),
            ttfb: rounded(navigation.responseStart),
            transfer: rounded(navigation.transferSize),
        }
        : null;

    return JSON.stringify({
        title: document.title,
        lang: document.documentElement ? document.documentElement.getAttribute("lang") ?? "" : "",
        charset: document.characterSet,
        description: head("meta[name='description']"),
        canonical: head("link[rel='canonical']"),
        robots: head("meta[name='robots']"),
        viewport: head("meta[name='viewport']"),
        generator: head("meta[name='generator']"),
        social,
        headings,
        images: images.length,
        imagesWithoutAlt,
        links,
        resources,
        timing,
    });
})();
