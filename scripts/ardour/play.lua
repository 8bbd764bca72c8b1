-- Headless Ardour session: a MIDI track with Zarvo on it, two seconds of rolling, a saved session.
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)
-- Listing the plug-ins reads the scanner's cache into the plug-in manager.
for _ in ARDOUR.LuaAPI.list_plugins():iter() do end
local s = create_session(os.getenv("ZARVO_SESSION"), "zarvo", 48000)
assert(s, "no session")
-- 1362578740 is the unique ID 'Q7M4' as Ardour writes it
local pi = ARDOUR.LuaAPI.new_plugin_info("1362578740", ARDOUR.PluginType.LXVST)
assert(not pi:isnil(), "no plugin info")
local tl = s:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
  true, pi, nil, nil, 1, "Zarvo", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
for t in tl:iter() do
  print("track", t:name())
  local i = 0
  while true do
    local p = t:nth_plugin(i)
    if p:isnil() then break end
    print("plugin", i, p:display_name())
    local pl = p:to_insert():plugin(0)
    print("params", pl:parameter_count(), "label", pl:parameter_label(2))
    i = i + 1
  end
end
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(2000000)
print("transport rolled")
s:save_state("", false, false, false, false, false)
print("saved")
close_session()
quit()
