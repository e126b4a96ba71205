#!/usr/bin/env node
// Checks that the wizard's pages keep to what the system's browser control
// runs in its oldest mode (JScript 5.6 and the document modes of the oldest
// browser versions the program supports):
//
//   node scripts/check-pages.js PAGE...
//     every script of each page (script elements, event attributes and
//     javascript: addresses) parses as ECMAScript 3 and uses none of the
//     features listed in MISSING below, and the page is valid HTML 4.01
//     Transitional (checked against the DTD with onsgmls).
//   node scripts/check-pages.js --scripts <SCRIPTS
//     the same script checks for NUL-separated scripts on standard input,
//     for the scripts the program builds at run time. For each script one
//     line on standard output: its string literals' values, each as
//     hexadecimal UTF-16 units ("-" when empty), separated by spaces; "!"
//     for a script with findings.
//
// Each finding is one line "WHERE:LINE:COLUMN: RULE: message", where WHERE is
// the page or "script N" (counted from 1); the exit status is 1 when there is
// any, 2 when the check itself cannot run.
'use strict';

const fs = require('fs');
const path = require('path');
const childProcess = require('child_process');

function loadAcorn() {
  for (const name of ['acorn', '/usr/share/nodejs/acorn']) {
    try {
      return require(name);
    } catch (e) {
      // Try the next place.
    }
  }
  console.error('check-pages: no acorn parser (Debian package node-acorn)');
  process.exit(2);
}
const acorn = loadAcorn();

// What the old engine lacks, by the name a script would use, with what to use
// there instead. "name": a global; ".name": a property or method of anything;
// "Object.name": that one property of that global.
const MISSING = {
  '.addEventListener': 'attachEvent or an on... property',
  '.removeEventListener': 'detachEvent',
  '.dispatchEvent': 'fireEvent',
  '.preventDefault': 'event.returnValue = false',
  '.stopPropagation': 'event.cancelBubble = true',
  '.querySelector': 'getElementById or getElementsByTagName',
  '.querySelectorAll': 'getElementsByTagName',
  '.getElementsByClassName': 'getElementsByTagName and className',
  '.textContent': 'innerText or text nodes',
  '.classList': 'className',
  '.dataset': 'getAttribute',
  'getComputedStyle': 'the element\'s currentStyle',
  'JSON': 'a hand-written serializer; the engine has no JSON',
  'localStorage': 'nothing: the pages keep no state',
  'sessionStorage': 'nothing: the pages keep no state',
  'console': 'nothing: there is no console without developer tools',
  'XMLHttpRequest': 'nothing: the pages fetch nothing',
  '.bind': 'a closure (JScript 5.6 has no Function.prototype.bind)',
  '.forEach': 'a for loop (no ECMAScript 5 array methods)',
  '.map': 'a for loop (no ECMAScript 5 array methods)',
  '.filter': 'a for loop (no ECMAScript 5 array methods)',
  '.reduce': 'a for loop (no ECMAScript 5 array methods)',
  '.trim': 'a regular expression replace',
  'Object.keys': 'a for-in loop',
  'Object.create': 'a constructor function',
  'Object.defineProperty': 'a plain property',
  'Array.isArray': 'instanceof Array',
  'Date.now': 'new Date().getTime()',
};

// Markup outside HTML 4.01 Transitional that the pages need, by element and
// attribute (lower case), with the reason.
const ALLOWED_MARKUP = [
  {
    element: 'body',
    attribute: 'scroll',
    why: 'the browser control\'s own attribute: no scroll bars around the wizard\'s frame',
  },
];

const DOCTYPE_PUBLIC = '-//W3C//DTD HTML 4.01 Transitional//EN';
const SGML_CATALOG = '/usr/share/xml/w3c-sgml-lib/schema/dtd/sgml.soc';

const findings = [];
function report(where, position, rule, message) {
  findings.push(`${where}:${position.line}:${position.column}: ${rule}: ${message}`);
}

// Line and column (both from 1) of each offset of a text.
function positionsOf(text) {
  const lineStarts = [0];
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '\n') lineStarts.push(i + 1);
  }
  return (offset) => {
    let low = 0;
    let high = lineStarts.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (lineStarts[middle] <= offset) low = middle;
      else high = middle - 1;
    }
    return { line: low + 1, column: offset - lineStarts[low] + 1 };
  };
}

// The name a member expression uses when it is written with a dot or with a
// string in brackets.
function propertyName(node) {
  if (!node.computed && node.property.type === 'Identifier') return node.property.name;
  if (node.computed && node.property.type === 'Literal' && typeof node.property.value === 'string') {
    return node.property.value;
  }
  return null;
}

function forEachNode(node, visit) {
  if (Array.isArray(node)) {
    for (const child of node) forEachNode(child, visit);
    return;
  }
  if (node === null || typeof node !== 'object' || typeof node.type !== 'string') return;
  visit(node);
  for (const key of Object.keys(node)) {
    if (key !== 'loc') forEachNode(node[key], visit);
  }
}

// Parses one script and looks for what the engine lacks; reports at the
// positions that at() gives for offsets into code. Returns the tree, or null
// when the script does not parse.
function checkScript(code, where, at) {
  let tree;
  try {
    // ECMAScript 3 with its reserved words kept out of property names too,
    // as JScript 5.6 does ("x.class" is an error there).
    tree = acorn.parse(code, { ecmaVersion: 3, allowReserved: 'never', sourceType: 'script' });
  } catch (error) {
    const message = error.message.replace(/ \(\d+:\d+\)$/, '');
    report(where, at(error.pos), 'es3-syntax', message);
    return null;
  }
  const missing = (node, key, shown) => {
    if (Object.prototype.hasOwnProperty.call(MISSING, key)) {
      report(where, at(node.start), 'missing-feature', `${shown}: use ${MISSING[key]}`);
    }
  };
  const skip = new Set();
  forEachNode(tree, (node) => {
    if (node.type === 'MemberExpression') {
      const name = propertyName(node);
      if (name === null) return;
      skip.add(node.property);
      missing(node.property, '.' + name, name);
      if (node.object.type === 'Identifier') {
        missing(node.property, `${node.object.name}.${name}`, `${node.object.name}.${name}`);
      }
      if (node.object.type === 'Identifier' && ['window', 'self'].includes(node.object.name)) {
        missing(node.property, name, name);
      }
    } else if (node.type === 'Property') {
      skip.add(node.key);
    } else if (node.type === 'Identifier' && !skip.has(node)) {
      missing(node, node.name, node.name);
    }
  });
  return tree;
}

const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', nbsp: '\u00a0' };

// An attribute's value as the browser hands it to the script engine, with
// the source offset of each of its characters.
function decodeAttribute(raw, start) {
  let text = '';
  const offsets = [];
  for (let i = 0; i < raw.length;) {
    const match = /^&(#[0-9]+|#x[0-9a-fA-F]+|[a-zA-Z]+);/.exec(raw.slice(i));
    let character = raw[i];
    let length = 1;
    if (match) {
      const name = match[1];
      if (name[0] === '#') {
        const code = name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : +name.slice(1);
        character = String.fromCodePoint(code);
        length = match[0].length;
      } else if (Object.prototype.hasOwnProperty.call(ENTITIES, name)) {
        character = ENTITIES[name];
        length = match[0].length;
      }
    }
    for (let k = 0; k < character.length; k++) offsets.push(start + i);
    text += character;
    i += length;
  }
  offsets.push(start + raw.length);
  return { text, offsets };
}

// The start tags of a page, with their attributes, and the content of its
// script elements. Comments, declarations and end tags are passed over.
function scanPage(source) {
  const tags = [];
  const scripts = [];
  let i = 0;
  const skipTo = (marker) => {
    const end = source.indexOf(marker, i);
    i = end < 0 ? source.length : end + marker.length;
  };
  while (i < source.length) {
    if (source[i] !== '<') {
      i++;
    } else if (source.startsWith('<!--', i)) {
      skipTo('-->');
    } else if (/^<[!?/]/.test(source.slice(i, i + 2))) {
      skipTo('>');
    } else if (/^<[a-zA-Z]/.test(source.slice(i, i + 2))) {
      const tag = { start: i, name: '', attributes: [] };
      const nameMatch = /^<([a-zA-Z][a-zA-Z0-9]*)/.exec(source.slice(i));
      tag.name = nameMatch[1].toLowerCase();
      i += nameMatch[0].length;
      for (;;) {
        while (i < source.length && /\s/.test(source[i])) i++;
        if (i >= source.length || source[i] === '>') break;
        if (source[i] === '/') {
          i++;
          continue;
        }
        const attributeMatch = /^[^\s=>/]+/.exec(source.slice(i));
        const attribute = { name: attributeMatch[0].toLowerCase(), start: i, value: null };
        i += attributeMatch[0].length;
        let j = i;
        while (j < source.length && /\s/.test(source[j])) j++;
        if (source[j] === '=') {
          j++;
          while (j < source.length && /\s/.test(source[j])) j++;
          const quote = source[j];
          if (quote === '"' || quote === '\'') {
            const end = source.indexOf(quote, j + 1);
            const close = end < 0 ? source.length : end;
            attribute.value = decodeAttribute(source.slice(j + 1, close), j + 1);
            i = close + 1;
          } else {
            const value = /^[^\s>]*/.exec(source.slice(j))[0];
            attribute.value = decodeAttribute(value, j);
            i = j + value.length;
          }
        }
        tag.attributes.push(attribute);
      }
      i++;
      tag.end = i;
      tags.push(tag);
      if (tag.name === 'script' || tag.name === 'style') {
        const close = source.slice(i).search(new RegExp(`</${tag.name}`, 'i'));
        const end = close < 0 ? source.length : i + close;
        if (tag.name === 'script') scripts.push({ code: source.slice(i, end), start: i });
        i = end;
      }
    } else {
      i++;
    }
  }
  return { tags, scripts };
}

function validateMarkup(file, name, source, tags) {
  const env = Object.assign({}, process.env, { SP_CHARSET_FIXED: 'YES', SP_ENCODING: 'utf-8' });
  const run = childProcess.spawnSync('onsgmls', ['-s', '-E0', '-c', SGML_CATALOG, file], {
    env,
    encoding: 'utf8',
  });
  if (run.error || !fs.existsSync(SGML_CATALOG)) {
    console.error('check-pages: cannot validate markup: needs onsgmls (Debian package opensp) ' +
                  'and the HTML 4.01 DTDs (w3c-sgml-lib)');
    process.exit(2);
  }
  let messages = 0;
  for (const line of run.stderr.split('\n')) {
    // onsgmls:FILE:LINE:COLUMN:TYPE: message, the file name possibly with colons.
    const match = /:(\d+):(\d+):([EWXQ]):\s*(.*)$/.exec(line);
    if (!match) continue;
    messages++;
    const position = { line: +match[1], column: +match[2] };
    const message = match[4];
    const unknownAttribute = /^there is no attribute "([^"]+)"$/.exec(message);
    if (unknownAttribute) {
      const offset = offsetOf(source, position);
      const tag = tags.find((t) => t.start <= offset && offset <= t.end);
      const attribute = unknownAttribute[1].toLowerCase();
      if (tag && ALLOWED_MARKUP.some((a) => a.element === tag.name && a.attribute === attribute)) {
        continue;
      }
    }
    report(name, position, 'html401-transitional', message);
  }
  if (run.status !== 0 && messages === 0) {
    report(name, { line: 1, column: 1 }, 'html401-transitional',
           `onsgmls failed: ${run.stderr.trim() || `exit status ${run.status}`}`);
  }
}

// The source offset of an onsgmls position, near enough to find its tag.
function offsetOf(source, position) {
  let offset = 0;
  for (let line = 1; line < position.line; line++) {
    const next = source.indexOf('\n', offset);
    if (next < 0) return source.length;
    offset = next + 1;
  }
  return offset + position.column;
}

// The findings from index first on, in the order of their lines.
function sortFindings(first) {
  const place = (finding) => /:(\d+):(\d+): /.exec(finding).slice(1).map(Number);
  const sorted = findings.slice(first).sort((a, b) => {
    const [lineA, columnA] = place(a);
    const [lineB, columnB] = place(b);
    return lineA - lineB || columnA - columnB;
  });
  findings.splice(first, sorted.length, ...sorted);
}

function checkPage(file) {
  const first = findings.length;
  checkPageParts(file);
  sortFindings(first);
}

function checkPageParts(file) {
  const name = path.basename(file);
  const source = fs.readFileSync(file, 'utf8');
  const at = positionsOf(source);
  const { tags, scripts } = scanPage(source);

  for (const script of scripts) {
    checkScript(script.code, name, (offset) => at(script.start + offset));
  }
  for (const tag of tags) {
    for (const attribute of tag.attributes) {
      if (attribute.value === null) continue;
      let { text, offsets } = attribute.value;
      const scriptUrl = /^\s*javascript:/i.exec(text);
      if (scriptUrl && ['href', 'src', 'action'].includes(attribute.name)) {
        text = text.slice(scriptUrl[0].length);
        offsets = offsets.slice(scriptUrl[0].length);
      } else if (!/^on/.test(attribute.name)) {
        continue;
      }
      checkScript(text, name, (offset) => at(offsets[Math.min(offset, offsets.length - 1)]));
    }
  }

  const doctype = /^\s*<!DOCTYPE\s+HTML\s+PUBLIC\s+"([^"]*)"/i.exec(source);
  if (!doctype || doctype[1] !== DOCTYPE_PUBLIC) {
    // Another document type would be validated against its own rules.
    report(name, at(0), 'doctype', `the page must declare "${DOCTYPE_PUBLIC}"`);
    return;
  }
  validateMarkup(file, name, source, tags);
}

// The string literals of a script, each as hexadecimal UTF-16 units.
function literalsLine(tree) {
  const literals = [];
  forEachNode(tree, (node) => {
    if (node.type === 'Literal' && typeof node.value === 'string') {
      let units = '';
      for (let i = 0; i < node.value.length; i++) {
        units += node.value.charCodeAt(i).toString(16).padStart(4, '0');
      }
      literals.push(units || '-');
    }
  });
  return literals.join(' ');
}

function checkStandardInput() {
  const input = fs.readFileSync(0, 'utf8');
  const scripts = input.split('\0');
  if (scripts.length > 1 && scripts[scripts.length - 1] === '') scripts.pop();
  const lines = [];
  scripts.forEach((code, index) => {
    const where = `script ${index + 1}`;
    const before = findings.length;
    const tree = checkScript(code, where, positionsOf(code));
    if (findings.length > before) {
      findings.push(`  the script: ${JSON.stringify(code)}`);
      lines.push('!');
    } else {
      lines.push(literalsLine(tree));
    }
  });
  process.stdout.write(lines.map((line) => line + '\n').join(''));
}

const args = process.argv.slice(2);
if (args.length === 1 && args[0] === '--scripts') {
  checkStandardInput();
} else if (args.length > 0 && !args.some((a) => a.startsWith('--'))) {
  for (const file of args) checkPage(file);
} else {
  console.error('usage: check-pages.js PAGE... | check-pages.js --scripts <NUL-SEPARATED-SCRIPTS');
  process.exit(2);
}
for (const finding of findings) console.error(finding);
process.exit(findings.length > 0 ? 1 : 0);
