// The story's text for readers who read with tools: each stretch of text
// the reader is shown, as the engine's text socket sends it, written in a
// pane beside (or, on a tall screen, below) the canvas as real page text
// that a pop-up dictionary can read, annotations as <ruby>; each can be
// copied to the clipboard, and read aloud by the browser's Japanese voice,
// which stops when the reader moves on. All off unless the reader turns
// them on.
'use strict';

window.tategakiTextPane = (function () {
  const kept = 300;  // stretches the pane holds; older ones leave it
  let pane = null, list = null;
  let options = { pane: false, copy: false, speech: false };

  // "漢《かん》字": a character with its reading in 《》 after it.
  function appendWithRuby(element, text) {
    const parts = text.split(/([^《》]《[^《》]*》)/u);
    for (const part of parts) {
      const match = /^([^《》])《([^《》]*)》$/u.exec(part);
      if (!match) {
        if (part) element.appendChild(document.createTextNode(part));
        continue;
      }
      const ruby = document.createElement('ruby');
      ruby.appendChild(document.createTextNode(match[1]));
      const reading = document.createElement('rt');
      reading.textContent = match[2];
      ruby.appendChild(reading);
      element.appendChild(ruby);
    }
  }

  // The text without its readings, for the clipboard.
  function plain(text) {
    return text.replace(/《[^《》]*》/gu, '');
  }

  function copy(text) {
    if (!navigator.clipboard) return;
    navigator.clipboard.writeText(plain(text)).catch((error) => {
      console.warn('tategaki: the text was not copied: ' + error.message);
    });
  }

  let voice = null;
  function japaneseVoice() {
    if (!voice && window.speechSynthesis) {
      voice = speechSynthesis.getVoices().find((v) => /^ja(-|_|$)/i.test(v.lang)) || null;
    }
    return voice;
  }

  function speak(spoken) {
    if (!window.speechSynthesis) return;
    speechSynthesis.cancel();
    const utterance = new SpeechSynthesisUtterance(spoken);
    utterance.lang = 'ja-JP';
    if (japaneseVoice()) utterance.voice = japaneseVoice();
    speechSynthesis.speak(utterance);
  }

  function shown(message, spoken) {
    if (options.pane && list) {
      const item = document.createElement('li');
      item.dataset.script = message.script;
      item.dataset.line = message.line;
      const text = document.createElement('span');
      text.className = 'text';
      appendWithRuby(text, message.text);
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'copy';
      button.textContent = 'コピー';
      button.title = 'Copy';
      button.addEventListener('click', () => copy(message.text));
      item.append(text, button);
      list.appendChild(item);
      while (list.children.length > kept) list.removeChild(list.firstChild);
      pane.scrollTop = pane.scrollHeight;
    }
    if (options.copy) copy(message.text);
    if (options.speech) speak(spoken);
  }

  function passed() {
    if (options.speech && window.speechSynthesis) speechSynthesis.cancel();
  }

  // Sets the page up for the reader's choices; true when the engine should
  // send the text at all.
  function begin(chosen) {
    options = Object.assign({}, chosen);
    pane = document.getElementById('text-pane');
    list = document.getElementById('text-list');
    pane.hidden = !options.pane;
    document.body.classList.toggle('with-text-pane', options.pane);
    return options.pane || options.copy || options.speech;
  }

  return { begin, shown, passed };
})();
