// The engine's globals, evaluated before every program. The function is
// called with the global object as `this` and the run as B, and returns what
// the engine needs later. Everything it defines may be replaced by the
// program, as any global may; HIGH, LOW and GND are constant. A learner's
// slip (a text for a number, a missing argument, a call where a function is
// wanted) is answered with an error that names the member and what it takes.
// What leaves for the engine is a plain value: a number, a text, true or
// false, null or undefined, an object of such values, or a wrapper.
(function (B) {
  'use strict';
  var G = this;
  // The program may replace any global and any built-in's method (var
  // Number = 3): what the engine's functions use is taken here, before it
  // runs. A method is called through its own bound `call`, which looks
  // nothing up when it runs.
  var uncurry = Function.prototype.bind.bind(Function.prototype.call);
  var ObjectOf = Object, ObjectProto = Object.prototype, defineProperty = Object.defineProperty, freeze = Object.freeze, create = Object.create, keys = Object.keys;
  var ProxyOf = Proxy, reflectGet = Reflect.get, isArray = Array.isArray;
  var toNumber = Number, toText = String, stringify = JSON.stringify;
  var isInteger = Number.isInteger, trunc = Math.trunc, max = Math.max, min = Math.min;
  var TypeErr = TypeError, RangeErr = RangeError;
  var trim = uncurry(String.prototype.trim), slice = uncurry(String.prototype.slice);
  var symbolText = uncurry(Symbol.prototype.toString), objectText = uncurry(Object.prototype.toString);
  var numberValue = uncurry(Number.prototype.valueOf), textValue = uncurry(String.prototype.valueOf);
  var truthValue = uncurry(Boolean.prototype.valueOf);
  var weakGet = uncurry(WeakMap.prototype.get), weakHas = uncurry(WeakMap.prototype.has);
  var weakSet = uncurry(WeakMap.prototype.set);
  // The wrappers' ids. The engine keeps every wrapper for the whole run:
  // no key of this WeakMap is ever collected, which the engine's WeakMap
  // would not survive.
  var ids = new WeakMap();
  var K = { rep: [] };
  defineProperty(G, ' kb', { value: K });
  function def(name, value) {
    defineProperty(G, name, { value: value, writable: true, configurable: true, enumerable: false });
  }
  function constant(name, value) {
    defineProperty(G, name, { value: value, writable: false, configurable: false, enumerable: false });
  }
  constant('HIGH', 1);
  constant('LOW', 0);
  constant('GND', -1);

  function isWrapper(v) { return typeof v === 'object' && v !== null && weakHas(ids, v); }
  function shown(v) {
    switch (typeof v) {
    case 'string': return '"' + v + '"';
    case 'symbol': return symbolText(v);
    case 'function': return 'a function';
    case 'object':
      if (v === null) return 'null';
      try { return toText(v); } catch (e) { return objectText(v); }
    default: return '' + v;
    }
  }
  function args(list) {
    var a = [];
    for (var i = 0; i < list.length; i++) a[i] = list[i];
    return a;
  }
  // What Number() makes of v; NaN for a symbol, which Number() would not
  // take. A valueOf that throws is the program's own error.
  function numeric(v) {
    if (typeof v === 'number') return v;
    if (typeof v === 'symbol') return NaN;
    return toNumber(v);
  }
  // A number, a text that holds one or an object that makes one; anything
  // else (true, null, an empty text) is the learner's slip.
  function numberOf(v) {
    if (typeof v === 'string') return trim(v) === '' ? NaN : toNumber(v);
    if (typeof v === 'object' && v !== null) return numeric(v);
    return typeof v === 'number' ? v : NaN;
  }
  function pinOf(n, where) {
    var v = numeric(n);
    if (v === -1 || (isInteger(v) && v >= 0 && v < 20)) return v;
    throw new RangeErr(where + ': there is no pin ' + shown(n) + ' (pins are 0 to 19, and GND)');
  }
  // The engine's own fill() runs to its end without looking at Stop or the
  // memory watch; this one is an ordinary loop, which both can interrupt.
  function integer(v) { v = toNumber(v); return v !== v ? 0 : trunc(v); }
  defineProperty(Array.prototype, 'fill', { writable: true, configurable: true, enumerable: false,
    value: function fill(value, start, end) {
      var o = ObjectOf(this), len = o.length >>> 0;
      var k = integer(start), last = end === undefined ? len : integer(end);
      k = k < 0 ? max(len + k, 0) : min(k, len);
      last = last < 0 ? max(len + last, 0) : min(last, len);
      for (; k < last; k++) o[k] = value;
      return o;
    } });
  def('pin', function pin(n) { return pinOf(n, 'pin()'); });
  def('digitalWrite', function digitalWrite(n, level) {
    var p = pinOf(n, 'digitalWrite()');
    if (p === -1) throw new RangeErr('digitalWrite(): GND cannot be switched');
    if (arguments.length < 2)
      throw new TypeErr('digitalWrite() takes a pin and HIGH or LOW, not only a pin');
    if (level !== 1 && level !== 0 && level !== true && level !== false)
      throw new TypeErr('digitalWrite() takes HIGH or LOW, not ' + shown(level));
    B.digitalWrite(p, !!level);
  });
  def('delay', function delay(ms) {
    if (arguments.length < 1)
      throw new TypeErr('delay() takes the time to wait in milliseconds, and none was given');
    var v = numberOf(ms);
    if (v !== v) throw new TypeErr('delay() takes a number of milliseconds, not ' + shown(ms));
    if (v < 0) throw new RangeErr('delay() takes a time that is not negative, not ' + shown(ms));
    B.delay(v);
  });

  // The engine's objects answer a misspelt name with an error, never with
  // undefined: a learner's typo must not pass in silence. Their own members
  // are plain accessors; only a name they lack reaches the guard in their
  // prototype. (A proxy trap that Stop interrupts can crash the engine, so
  // none may sit on the path of ordinary reads and writes.) Symbols and the
  // names every object has (toString, valueOf, ...) pass through.
  function guarded(name) {
    return create(new ProxyOf(ObjectProto, {
      get: function (t, key, receiver) {
        if (typeof key === 'symbol' || key in t) return reflectGet(t, key, receiver);
        if (key === 'toJSON' || key === 'then') return undefined; // probed by JSON and promises
        throw new TypeErr(name + ' has no property "' + toText(key) + '"');
      },
      set: function (t, key) {
        if (typeof key !== 'symbol' && key in t)
          throw new TypeErr(name + '.' + toText(key) + ' is read-only');
        throw new TypeErr(name + ' has no property "' + toText(key) + '"');
      }
    }));
  }
  function readOnly(name, key) {
    return function () { throw new TypeErr(name + '.' + key + ' is read-only'); };
  }

  var Keyboard = guarded('Keyboard');
  ['IsUp', 'IsDown', 'IsFire'].forEach(function (n, i) {
    defineProperty(Keyboard, n, { enumerable: true, get: function () { return B.key(i); },
                                  set: readOnly('Keyboard', n) });
  });
  defineProperty(Keyboard, 'toString', { value: function () { return '[object Keyboard]'; } });
  def('Keyboard', freeze(Keyboard));

  def('createRepeater', function createRepeater(interval) {
    var v = numberOf(interval);
    if (arguments.length > 0 && v !== v)
      throw new TypeErr('createRepeater() takes an interval in microseconds, not ' + shown(interval));
    var id = B.addRepeater(v);
    var r = guarded('the repeater');
    defineProperty(r, 'OnInterval', { enumerable: true,
      get: function () { return K.rep[id] || null; },
      set: function (f) {
        // undefined is what `OnInterval = tick();` hands over: the result
        // of a call, not the function. Only null clears the event.
        if (f !== null && typeof f !== 'function')
          throw new TypeErr('OnInterval takes a function, not ' + shown(f)
                            + (f === undefined ? ' (name the function without calling it: OnInterval = tick;)' : ''));
        K.rep[id] = f || null;
        B.setRepeaterActive(id, !!f);
      } });
    defineProperty(r, 'Interval', { enumerable: true,
      get: function () { return B.repeaterInterval(id); },
      set: function (v) {
        var n = numeric(v);
        if (n !== n) throw new TypeErr('Interval takes a number of microseconds, not ' + shown(v));
        B.setRepeaterInterval(id, n);
      } });
    defineProperty(r, 'Enabled', { enumerable: true,
      get: function () { return B.repeaterEnabled(id); },
      set: function (v) { B.setRepeaterEnabled(id, !!v); } });
    defineProperty(r, 'toString', { value: function () { return '[object Repeater]'; } });
    return freeze(r);
  });

  function text(list) {
    var out = '';
    for (var i = 0; i < list.length; i++) {
      var v = list[i], t = undefined;
      if (typeof v === 'string') t = v;
      else {
        if (v !== null && typeof v === 'object' && !weakHas(ids, v)) {
          try { t = stringify(v); } catch (e) { }
        }
        if (t === undefined) t = toText(v);
      }
      out += (i > 0 ? ' ' : '') + t;
    }
    return out;
  }
  function log() { B.message(text(arguments)); }
  def('console', freeze({ log: log, info: log, warn: log, error: log, debug: log }));
  def('print', log);

  // The engine's WeakMap and WeakSet crash once a key they hold is
  // collected: the program's are these, whose keys carry their entries
  // themselves, under a symbol of the map's own. A key that takes no new
  // property (a frozen object) is held in a list instead, for as long as the
  // map lives.
  var hasOwn = uncurry(ObjectProto.hasOwnProperty), splice = uncurry(Array.prototype.splice);
  var SymbolOf = Symbol, toStringTag = Symbol.toStringTag, gone = {};
  function weakKeyed(kind, isMap) {
    var state = SymbolOf(kind);
    function stateOf(self, name) {
      if ((typeof self !== 'object' || self === null) || !hasOwn(self, state))
        throw new TypeErr(kind + '.prototype.' + name + ' called on something that is not a ' + kind);
      return self[state];
    }
    function held(s, k) {
      for (var i = 0; i < s.keys.length; i++) if (s.keys[i] === k) return i;
      return -1;
    }
    function isKey(k) { return (typeof k === 'object' && k !== null) || typeof k === 'function'; }
    function put(s, k, v) {
      var i = held(s, k);
      if (i >= 0) { s.values[i] = v; return; }
      try {
        defineProperty(k, s.entry, { value: v, writable: true, configurable: true, enumerable: false });
      } catch (e) {
        s.keys[s.keys.length] = k;
        s.values[s.values.length] = v;
      }
    }
    function entry(s, k) { // the entry's value, or gone
      if (!isKey(k)) return gone;
      var i = held(s, k);
      if (i >= 0) return s.values[i];
      return hasOwn(k, s.entry) ? k[s.entry] : gone;
    }
    function Weak(items) {
      if (!(this instanceof Weak) || hasOwn(this, state)) throw new TypeErr(kind + ' is made with new');
      defineProperty(this, state, { value: { entry: SymbolOf(kind + ' entry'), keys: [], values: [] } });
      if (items !== undefined && items !== null)
        for (var item of items) isMap ? this.set(item[0], item[1]) : this.add(item);
    }
    function method(name, f) {
      defineProperty(Weak.prototype, name, { value: f, writable: true, configurable: true, enumerable: false });
    }
    method(isMap ? 'set' : 'add', function (k, v) {
      var s = stateOf(this, isMap ? 'set' : 'add');
      if (!isKey(k)) throw new TypeErr('Invalid value used as ' + kind + ' key');
      put(s, k, isMap ? v : true);
      return this;
    });
    if (isMap) method('get', function (k) { var v = entry(stateOf(this, 'get'), k); return v === gone ? undefined : v; });
    method('has', function (k) { return entry(stateOf(this, 'has'), k) !== gone; });
    method('delete', function (k) {
      var s = stateOf(this, 'delete');
      if (entry(s, k) === gone) return false;
      var i = held(s, k);
      if (i >= 0) {
        // A key frozen with an entry of its own keeps it: the list says gone.
        if (hasOwn(k, s.entry)) s.values[i] = gone;
        else { splice(s.keys, i, 1); splice(s.values, i, 1); }
        return true;
      }
      try { delete k[s.entry]; } catch (e) { put(s, k, gone); } // frozen since: held from now on
      return true;
    });
    defineProperty(Weak.prototype, toStringTag, { value: kind, configurable: true });
    def(kind, Weak);
  }
  weakKeyed('WeakMap', true);
  weakKeyed('WeakSet', false);

  // Promise reactions run between the program's calls: the engine delivers
  // them (TScriptRun::RunReactions) until a pass runs none, which R[0]
  // counts; R[1] counts the errors not yet handed over. An error thrown in
  // one rejects the promise its then() made; when no reaction takes that
  // promise up, the error is the program's, and unhandled() hands it over.
  // Every reaction runs through these wrappers, which tell.
  // (The engine's WeakMap crashes once a key it holds is collected: a
  // promise carries its own mark.)
  var then = uncurry(Promise.prototype.then);
  var taken = Symbol('taken up'), frozen = [], failed = [];
  var R = [0, 0];
  function takeUp(promise) {
    try { defineProperty(promise, taken, { value: true }); } catch (e) { frozen[frozen.length] = promise; }
  }
  function takenUp(promise) {
    if (promise[taken] === true) return true;
    for (var i = 0; i < frozen.length; i++) if (frozen[i] === promise) return true;
    return false;
  }
  function fail(promise, error) {
    failed[failed.length] = { promise: promise, error: error };
    R[1] = failed.length;
  }
  defineProperty(Promise.prototype, 'then', { writable: true, configurable: true, enumerable: false,
    value: function then_(onFulfilled, onRejected) {
      var next;
      function react(f, v, rejected) {
        R[0]++;
        if (typeof f === 'function') {
          try { return f(v); } catch (e) { fail(next, e); throw e; }
        }
        if (rejected) { fail(next, v); throw v; }
        return v;
      }
      next = then(this, function (v) { return react(onFulfilled, v, false); },
                  function (e) { return react(onRejected, e, true); });
      takeUp(this);
      R[0]++;
      return next;
    } });
  R.unhandled = function () {
    var found = null;
    for (var i = 0; i < failed.length && !found; i++)
      if (!takenUp(failed[i].promise)) found = [failed[i].error];
    failed = [];
    R[1] = 0;
    return found;
  };

  // A Number, String or Boolean object as its value; anything else as it is.
  function unboxed(v) {
    if (typeof v !== 'object' || v === null) return v;
    try { return numberValue(v); } catch (e) { }
    try { return textValue(v); } catch (e) { }
    try { return truthValue(v); } catch (e) { }
    return v;
  }
  // v as a member of that kind takes it (values.h: ScriptKind), or a
  // TypeError that names the member AWhat.
  function plain(v, kind, what) {
    var n;
    switch (kind[0]) {
    case 'n':
      n = numeric(v);
      if (n !== n && typeof v !== 'number') throw new TypeErr(what + ' takes a number, not ' + shown(v));
      return n;
    case 'm':
      if (v === null || v === undefined) return v;
      if (typeof v !== 'object' || isArray(v) || weakHas(ids, v))
        throw new TypeErr(what + ' takes an object of numbers, not ' + shown(v));
      var fields = keys(v), out = create(null);
      for (var i = 0; i < fields.length; i++) {
        var f = v[fields[i]];
        out[fields[i]] = typeof f === 'number' ? f : plain(f, 'n', what + '.' + fields[i]);
      }
      return out;
    case 'o':
      if (v === null || v === undefined || weakHas(ids, v)) return v;
      throw new TypeErr(what + ' takes ' + (kind.length > 1 ? 'a ' + slice(kind, 1) : 'an object') + ', not ' + shown(v));
    }
    var p = unboxed(v);
    var t = typeof p;
    if (t === 'string' || t === 'number' || t === 'boolean' || p === null || p === undefined) return p;
    throw new TypeErr(what + ' takes ' + (kind === 's' ? 'a text' : kind === 'b' ? 'true or false'
                                          : 'a number, a text or true or false') + ', not ' + shown(v));
  }

  // What of a kind leaves as it is, without plain()'s look (the common
  // case, kept quick): 2 a number, a text or true/false, 1 a number, 0 none.
  function quickness(kind) { return kind === 's' || kind === 'b' || kind === 'v' ? 2 : kind === 'n' ? 1 : 0; }
  function quick(v, q) {
    var t = typeof v;
    return t === 'number' ? q > 0 : (t === 'string' || t === 'boolean') && q > 1;
  }
  // A method of object id as a function. Its overloads differ by their
  // number of parameters: kinds[n] are those of the one a call with n
  // arguments reaches, and the last of them that of every longer call.
  function method(id, m, what, kinds) {
    var quicks = [];
    for (var n = 0; n < kinds.length; n++) {
      quicks[n] = [];
      for (var i = 0; i < kinds[n].length; i++) quicks[n][i] = quickness(kinds[n][i]);
    }
    return function () {
      var n = arguments.length, o = n < kinds.length ? n : kinds.length - 1, k = kinds[o], q = quicks[o];
      var a = [];
      for (var i = 0; i < n && i < k.length; i++) {
        var v = arguments[i];
        a[i] = quick(v, q[i]) ? v : plain(v, k[i], what);
      }
      return B.call(id, m, a);
    };
  }
  function property(t, id, name, p, idx, writable, kind) {
    var what = name + '.' + p, q = quickness(kind);
    defineProperty(t, p, { enumerable: true,
      get: function () { return B.get(id, idx); },
      set: writable ? function (v) { B.set(id, idx, quick(v, q) ? v : plain(v, kind, what)); } : readOnly(name, p) });
  }
  function wrap(id, name, props, indexes, writable, kinds, methods, signatures) {
    var t = guarded(name), i;
    for (i = 0; i < props.length; i++) property(t, id, name, props[i], indexes[i], writable[i], kinds[i]);
    for (i = 0; i < methods.length; i++) {
      var f = method(id, methods[i], name + '.' + methods[i], signatures[i]);
      defineProperty(t, methods[i], { get: (function (f) { return function () { return f; }; })(f),
                                      set: readOnly(name, methods[i]) });
    }
    defineProperty(t, 'toString', { value: function () { return '[object ' + name + ']'; } });
    freeze(t);
    weakSet(ids, t, id);
    return t;
  }
  function functions(id, names, signatures) {
    for (var i = 0; i < names.length; i++) def(names[i], method(id, names[i], names[i] + '()', signatures[i]));
  }
  return {
    rep: K.rep,
    reactions: R,
    wrap: wrap,
    functions: functions,
    define: def,
    idOf: function (v) { var id = weakGet(ids, v); return id === undefined ? -1 : id; }
  };
})
