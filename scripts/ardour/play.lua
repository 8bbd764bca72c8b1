-- Headless Ardour session: a MIDI track with Zarvo on it plays a standard MIDI file, the session
-- is exported to a WAV file and saved.
-- ZARVO_SESSION: the session folder to create; ZARVO_MIDI: the MIDI file; ZARVO_EXPORT: the
-- folder for the exported WAV; the player script goes to ZARVO_SCRIPTS.
local rate = 48000

-- A standard MIDI file (format 0 or 1) as note and controller messages at sample times.
local function read_midi(path)
  local f = assert(io.open(path, "rb"), "cannot open " .. path)
  local data = f:read("a")
  f:close()
  local pos = 1
  local function u8() local b = data:byte(pos); pos = pos + 1; return b end
  local function be(n) local v = 0; for _ = 1, n do v = v * 256 + u8() end; return v end
  local function vlq() local v = 0; repeat local b = u8(); v = v * 128 + (b & 127) until b < 128; return v end
  assert(data:sub(1, 4) == "MThd", "not a standard MIDI file")
  pos = 9
  local _, tracks, division = be(2), be(2), be(2)
  local raw, tempos = {}, {{tick = 0, usq = 500000}}
  pos = 15
  for _ = 1, tracks do
    assert(data:sub(pos, pos + 3) == "MTrk", "damaged track")
    pos = pos + 4
    local stop = pos + 4 + be(4)
    local tick, status = 0, 0
    while pos < stop do
      tick = tick + vlq()
      local b = data:byte(pos)
      if b >= 0x80 then status = b; pos = pos + 1 end
      if status == 0xFF then
        local kind, length = u8(), vlq()
        if kind == 0x51 then tempos[#tempos + 1] = {tick = tick, usq = be(3)} else pos = pos + length end
      elseif status == 0xF0 or status == 0xF7 then
        pos = pos + vlq()
      else
        local kind = status & 0xF0
        local d1 = u8()
        local d2 = (kind == 0xC0 or kind == 0xD0) and 0 or u8()
        raw[#raw + 1] = {tick = tick, status = status, d1 = d1, d2 = d2}
      end
    end
    pos = stop
  end
  table.sort(tempos, function(a, b) return a.tick < b.tick end)
  local function seconds(tick)
    local t, last, usq = 0.0, 0, 500000
    for _, p in ipairs(tempos) do
      if p.tick > tick then break end
      t = t + (p.tick - last) * usq / 1e6 / division
      last, usq = p.tick, p.usq
    end
    return t + (tick - last) * usq / 1e6 / division
  end
  table.sort(raw, function(a, b) return a.tick < b.tick end)
  local events = {}
  for _, e in ipairs(raw) do
    events[#events + 1] = string.format("{%d,%d,%d,%d}", math.floor(seconds(e.tick) * rate + 0.5), e.status, e.d1, e.d2)
  end
  return events, seconds(raw[#raw].tick)
end

-- A Lua DSP processor that plays the events while the transport rolls (and when exporting).
local events, length = read_midi(os.getenv("ZARVO_MIDI"))
local script = assert(io.open(os.getenv("ZARVO_SCRIPTS") .. "/zarvo_midi_player.lua", "w"))
script:write([[
ardour { ["type"] = "dsp", name = "Zarvo Check MIDI Player", category = "Utility", license = "MIT",
  author = "Zarvo check", description = [=[Plays the MIDI file of the Zarvo check]=] }
function dsp_ioconfig () return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } } end
local events = {]] .. table.concat(events, ",") .. [[}
local last = -1
function dsp_run (_, _, n_samples)
  local count = 1
  if not Session:transport_rolling () then return end
  local from = Session:transport_sample ()
  if from < last then last = -1 end
  for _, e in ipairs (events) do
    if e[1] >= from and e[1] < from + n_samples and e[1] > last then
      local data = (e[2] & 0xF0) == 0xC0 and {e[2], e[3]} or {e[2], e[3], e[4]}
      midiout[count] = { time = e[1] - from + 1, data = data }
      count = count + 1
    end
  end
  last = from + n_samples - 1
end
]])
script:close()
print("midi", #events, "events", string.format("%.2f s", length))

AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)
-- Listing the plug-ins reads the scanner's cache into the plug-in manager.
for _ in ARDOUR.LuaAPI.list_plugins():iter() do end
local s = create_session(os.getenv("ZARVO_SESSION"), "zarvo", rate)
assert(s, "no session")
-- 1362578740 is the unique ID 'Q7M4' as Ardour writes it
local pi = ARDOUR.LuaAPI.new_plugin_info("1362578740", ARDOUR.PluginType.LXVST)
assert(not pi:isnil(), "no plugin info")
-- Eight outputs, one for each of Zarvo's: the track's panner brings all four parts to the master.
local tl = s:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 8),
  true, pi, nil, nil, 1, "Zarvo", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
for t in tl:iter() do
  print("track", t:name())
  local zarvo = t:nth_plugin(0)
  print("plugin", 0, zarvo:display_name())
  -- Without strict I/O the track takes all eight of Zarvo's outputs. Ardour 7.3 connects a new
  -- track's ports on a thread of its own; reconfiguring the track while that thread is still at
  -- work can leave the two waiting on each other for good, so it gets a second to finish.
  ARDOUR.LuaAPI.usleep(1000000)
  t:set_strict_io(false)
  local pl = zarvo:to_insert():plugin(0)
  print("params", pl:parameter_count(), "label", pl:parameter_label(2))
  print("outputs", t:n_outputs():n_audio())
  local player = ARDOUR.LuaAPI.new_luaproc(s, "Zarvo Check MIDI Player")
  assert(not player:isnil(), "no MIDI player")
  assert(t:add_processor_by_index(player, 0, nil, true) == 0, "the player does not fit before Zarvo")
  print("player", t:nth_plugin(0):display_name(), "->", t:nth_plugin(1):display_name())
end

local e = s:simple_export()
e:set_name("zarvo")
e:set_folder(os.getenv("ZARVO_EXPORT"))
e:set_range(0, math.floor((length + 2.0) * rate))
assert(e:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")  -- "WAV @ session-rate"
assert(e:check_outputs(), "nothing to export")
assert(e:run_export(), "the export failed")
print("exported", os.getenv("ZARVO_EXPORT"))
s:save_state("", false, false, false, false, false)
print("saved")
close_session()
quit()
