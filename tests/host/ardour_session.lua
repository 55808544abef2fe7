-- Builds or reopens a session in Ardour's headless Lua host, for ardour_session.sh:
--
--   ardour7-lua ardour_session.lua build <session folder> <name> {<track> VST3|LV2 <plug-in ID> <parameter IDs>}...
--       a new session with one stereo track per instance, each holding the plug-in given by its
--       VST3 class ID or LV2 URI, its parameters (IDs separated by commas) set to the top of their
--       range; saved, then closed
--   ardour7-lua ardour_session.lua reopen <session folder> <name> <snapshot>
--       opens the session, lists every plug-in instance as "instance<TAB><track><TAB><plug-in
--       name><TAB><plug-in ID>", saves the session as a new snapshot of that name and closes it
--
-- Prints "done" as its last line when everything worked; ends with an error (exit status 1)
-- otherwise. The dummy backend needs no audio hardware.

local mode, folder, name = arg[1], arg[2], arg[3]

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (AudioEngine:start (false) == 0, "the dummy audio engine does not start")

-- The controls of an instance's parameters: the VST3 wrapper's first ones, in index order, or
-- the LV2 wrapper's patch properties, named after the plug-in URI and the parameter ID.
local function parameter_controls (proc, is_vst3, plugin_id, parameter_ids)
	local controls = {}
	local automatable = proc:to_automatable ()
	for param in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (param, false)
		for index, id in ipairs (parameter_ids) do
			if (is_vst3 and param:type () == ARDOUR.AutomationType.PluginAutomation and param:id () == index - 1)
				or (not is_vst3 and control:name () == "property-" .. plugin_id .. ":" .. id) then
				controls[#controls + 1] = control
			end
		end
	end
	assert (#controls == #parameter_ids, "not every parameter of " .. plugin_id .. " has a control")
	return controls
end

if mode == "build" then
	local session = create_session (folder, name, 48000)
	assert (session, "the session cannot be created")
	for i = 4, #arg, 4 do
		local track_name, format, plugin_id = arg[i], arg[i + 1], arg[i + 2]
		local parameter_ids = {}
		for id in string.gmatch (arg[i + 3], "[^,]+") do parameter_ids[#parameter_ids + 1] = id end

		local is_vst3 = format == "VST3"
		local tracks = session:new_audio_track (2, 2, nil, 1, track_name, ARDOUR.PresentationInfo.max_order,
		                                        ARDOUR.TrackMode.Normal, true)
		assert (tracks:size () == 1, "no track " .. track_name)
		local proc = ARDOUR.LuaAPI.new_plugin (session, plugin_id,
		                                       is_vst3 and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2, "")
		assert (not proc:isnil (), "Ardour does not know the plug-in " .. plugin_id)
		assert (tracks:front ():add_processor_by_index (proc, 0, nil, true) == 0, "cannot add " .. plugin_id)
		for _, control in ipairs (parameter_controls (proc, is_vst3, plugin_id, parameter_ids)) do
			control:set_value (control:upper (), PBD.GroupControlDisposition.NoGroup)
		end
	end
	-- The LV2 property changes reach the plug-ins in the next processing cycles.
	sleep (1)
	assert (session:save_state ("", false, false, false, false, false) == 0, "the session cannot be saved")
elseif mode == "reopen" then
	local snapshot = arg[4]
	local session = load_session (folder, name)
	assert (session, "the session does not open")
	for route in session:get_routes ():iter () do
		local i = 0
		while true do
			local proc = route:nth_plugin (i)
			if proc:isnil () then break end
			print (string.format ("instance\t%s\t%s\t%s", route:name (), proc:name (),
			                      proc:to_insert ():plugin (0):unique_id ()))
			i = i + 1
		end
	end
	assert (session:save_state (snapshot, false, false, false, false, false) == 0, "the session cannot be saved")
else
	error ("unknown mode " .. tostring (mode))
end

close_session ()
print ("done")
