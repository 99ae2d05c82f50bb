// Plain data as text, for a message that crosses to another instance (and the origin postMessage
// sends one to): what the structured clone
// algorithm copies of strings, numbers, big integers, booleans, null, undefined, arrays, plain
// objects, Date, RegExp, Map, Set, ArrayBuffer, typed arrays and DataView, shared and cyclic
// references kept. Anything else throws the DataCloneError that postMessage throws for it.
// Prepended to the scripts that use it, inside their own closure, so a page cannot replace it.
const quorvaneClone = (() => {
  const { apply } = Reflect;
  const getPrototypeOf = Object.getPrototypeOf;
  const keysOf = Object.keys;
  const isArray = Array.isArray;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const toText = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  const fromText = (text) => {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes.buffer;
  };
  const views = {
    Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array, Float32Array,
    Float64Array, BigInt64Array, BigUint64Array, DataView,
  };
  const viewName = (value) => {
    for (const name of keysOf(views)) if (value instanceof views[name]) return name;
    return null;
  };
  const refuse = () => {
    throw new DOMException('The object can not be cloned.', 'DataCloneError');
  };

  const encode = (root) => {
    const seen = new Map();
    const walk = (value) => {
      switch (typeof value) {
        case 'string':
        case 'boolean':
          return value;
        case 'undefined':
          return { u: 1 };
        case 'bigint':
          return { bi: String(value) };
        case 'number':
          return Number.isFinite(value) && !Object.is(value, -0) ? value : { n: String(Object.is(value, -0) ? '-0' : value) };
        case 'object':
          break;
        default:
          refuse();
      }
      if (value === null) return null;
      if (seen.has(value)) return { ref: seen.get(value) };
      const id = seen.size;
      seen.set(value, id);
      if (isArray(value)) return { id, a: apply(Array.prototype.map, Array.from(value), [walk]) };
      if (value instanceof Date) return { id, d: value.getTime() };
      if (value instanceof RegExp) return { id, r: [value.source, value.flags] };
      if (value instanceof Map) return { id, m: Array.from(value, ([k, v]) => [walk(k), walk(v)]) };
      if (value instanceof Set) return { id, st: Array.from(value, walk) };
      if (value instanceof ArrayBuffer) return { id, ab: toText(new Uint8Array(value)) };
      const view = viewName(value);
      if (view) return { id, v: view, buf: walk(value.buffer), off: value.byteOffset, len: view === 'DataView' ? value.byteLength : value.length };
      const proto = getPrototypeOf(value);
      if (proto !== Object.prototype && proto !== null) refuse();
      return { id, o: keysOf(value).map((key) => [key, walk(value[key])]) };
    };
    return stringify(walk(root));
  };

  const decode = (text) => {
    const made = [];
    const keep = (node, value) => {
      made[node.id] = value;
      return value;
    };
    const walk = (node) => {
      if (node === null || typeof node !== 'object') return node;
      if ('u' in node) return undefined;
      if ('bi' in node) return BigInt(node.bi);
      if ('n' in node) return node.n === '-0' ? -0 : Number(node.n);
      if ('ref' in node) return made[node.ref];
      if ('a' in node) {
        const array = keep(node, []);
        for (const item of node.a) array.push(walk(item));
        return array;
      }
      if ('d' in node) return keep(node, new Date(node.d));
      if ('r' in node) return keep(node, new RegExp(node.r[0], node.r[1]));
      if ('m' in node) {
        const map = keep(node, new Map());
        for (const [k, v] of node.m) map.set(walk(k), walk(v));
        return map;
      }
      if ('st' in node) {
        const set = keep(node, new Set());
        for (const item of node.st) set.add(walk(item));
        return set;
      }
      if ('ab' in node) return keep(node, fromText(node.ab));
      if ('v' in node) {
        const View = views[node.v];
        if (!View) return undefined;
        made[node.id] = null;
        return keep(node, new View(walk(node.buf), node.off, node.len));
      }
      const object = keep(node, {});
      for (const [key, value] of node.o || []) object[key] = walk(value);
      return object;
    };
    return walk(parse(text));
  };
  // The origin a message may go to, as postMessage reads its second argument: "*", "/" (the
  // sender's own) or a URL's origin; anything else throws the SyntaxError postMessage throws.
  const Url = URL;
  const targetOf = (target) => {
    const text = target === undefined ? '/' : String(target);
    if (text === '*' || text === '/') return text;
    try {
      return new Url(text).origin;
    } catch (error) {
      throw new DOMException('Invalid target origin \'' + text + '\' in a call to \'postMessage\'.', 'SyntaxError');
    }
  };
  return { encode, decode, targetOf };
})();
