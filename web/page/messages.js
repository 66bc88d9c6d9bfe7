// The page's messages in the reader's language: the browser's first choice
// among the languages it names, when the page has its catalogue (made by
// scripts/web from po/ja.po, the programs' own); English otherwise. The
// engine asks here too (platform/messages/messages.cpp), so that what it
// says on the page is in the same language.
'use strict';

(function () {
  const catalogues = window.tategakiCatalogues || {};
  const wanted = (navigator.languages && navigator.languages[0]) || navigator.language || '';
  const language = Object.keys(catalogues).find((code) => wanted.toLowerCase().startsWith(code)) || null;
  const catalogue = language ? catalogues[language] : {};

  // The translation of `english`, its %s (or %1$s …) filled with `args`.
  function translate(english, ...args) {
    const message = catalogue[english] || english;
    let next = 0;
    return message.replace(/%(?:(\d+)\$)?[sd]/g, (whole, position) => {
      const value = position ? args[Number(position) - 1] : args[next++];
      return value === undefined ? whole : String(value);
    });
  }

  window.tategakiMessages = { language: language, _: translate };
})();
