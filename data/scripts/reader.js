// Reader extraction: the readable blocks of the page as JSON text
// {title, byline, blocks: [{kind, text}]}. Lengths are UTF-16 code units.
(() => {
    const CANDIDATES = "article, main, [role=main], .post, .article, .entry-content, #content";
    const BLOCKS = "h1, h2, h3, h4, p, li, blockquote, pre";
    const SKIPPED = "nav, aside, footer, header, form, script, style, noscript, figure figcaption ~ *, " +
        "[aria-hidden=true], .ad, .ads, .share, .social, .comments";
    const BYLINE = "[rel=author], .byline, .author, meta[name='author']";
    const KINDS = {H1: "h1", H2: "h2", H3: "h3", H4: "h3", P: "p", LI: "li", BLOCKQUOTE: "quote", PRE: "pre"};
    const MIN_ROOT_SCORE = 400;
    const MAX_TEXT = 20000;
    const MAX_BLOCKS = 2000;
    const MAX_BYLINE = 200;

    // The first `limit` units, never ending inside a surrogate pair (a lone
    // half would make the whole result undecodable).
    const cut = (text, limit) => {
        if (text.length <= limit) return text;
        const code = text.charCodeAt(limit - 1);
        return text.slice(0, code >= 0xd800 && code <= 0xdbff ? limit - 1 : limit);
    };
    const rendered = (element) => element.innerText || "";
    const score = (element) => {
        let total = 0;
        for (const p of element.querySelectorAll("p")) total += rendered(p).length;
        return total;
    };

    const title = document.title;
    let root = null;
    let best = -1;
    for (const candidate of document.querySelectorAll(CANDIDATES)) {
        const value = score(candidate);
        if (value > best) {  // among equal scores the earliest stays
            best = value;
            root = candidate;
        }
    }
    if (!root || best < MIN_ROOT_SCORE) root = document.body;
    if (!root) return JSON.stringify({title, blocks: []});

    // A list item's nested list carries its text as items of its own; any other
    // list item carries its text itself, paragraphs included.
    const itemHoldsText = (li) => !li.querySelector("ul, ol");

    const blocks = [];
    for (const element of root.querySelectorAll(BLOCKS)) {
        if (blocks.length >= MAX_BLOCKS) break;
        if (element.closest(SKIPPED)) continue;
        const tag = element.tagName;
        if (tag === "LI" && !itemHoldsText(element)) continue;
        if (tag === "P") {
            if (element.closest("blockquote")) continue;
            const item = element.closest("li");
            if (item && root.contains(item) && itemHoldsText(item)) continue;
        }
        const text = (tag === "PRE" ? element.textContent || "" : rendered(element)).trim();
        if (!text || (tag === "P" && text.length < 2)) continue;
        blocks.push({kind: KINDS[tag], text: cut(text, MAX_TEXT)});
    }

    let byline = "";
    const author = document.querySelector(BYLINE);
    if (author) {
        const text = author.tagName === "META" ? author.getAttribute("content") || "" : rendered(author);
        byline = cut(text.trim(), MAX_BYLINE);
    }
    return JSON.stringify({title, byline, blocks});
})();
