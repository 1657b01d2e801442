/*
 * Holds the constant tables from which the Last.fm part of the main menu is built. They link by
 * GUID: a popup names its parent's GUID, and a command set names the popup it sits in. A set
 * brings fixed commands, a pointer to a list of user or tag names, or both, and pairs them with a
 * function that turns job_arguments into a job. The tables are compile-time constants, so helpers
 * and popups must be defined ahead of the entries that use them. Texts with a user name stay in
 * pieces until compose joins them at run time.
 */
#include "menus/mainmenu_tables.h"

#include "jobs/multi_user_jobs.h"
#include "jobs/single_feed_jobs.h"
#include "sdk/services/mainmenu.h"
#include "settings.h"

namespace mxd::menus {

// Reads cfg_lastfm_user on each call, so a changed user shows up in the next text composed. With
// the user "abc", user_neighbours gives "abc's Neighbours"; with an empty user it gives just "'s
// Neighbours". before and after must not be null, since both go straight into a std::string; the
// defaults in text_form are empty strings for that reason.
std::string compose(const text_form& form) {
    std::string text = form.before;
    if (form.with_user) text += cfg_lastfm_user.get();
    return text + form.after;
}

namespace {

// The job constructors, by the arguments they take.
template <class Job>
service_ptr_t<threaded_process_callback> with_name(job_arguments&& a) {
    // The makers move the strings out of the arguments, so a job_arguments object serves for one
    // job and must not be read afterwards. Fields that a maker does not name, here names and
    // period, are ignored.
    return service_new<Job>(std::move(a.name));
}
// Each instantiation is a plain function whose address fits job_maker, which is what lets a
// constexpr table hold it. The maker must match the constructor of Job; a mismatch fails to
// compile.
template <class Job>
service_ptr_t<threaded_process_callback> with_name_period(job_arguments&& a) {
    return service_new<Job>(std::move(a.name), std::move(a.period));
}
// For jobs that work on the whole list of custom users at once, in contrast to with_name, which
// hands over a single one.
template <class Job>
service_ptr_t<threaded_process_callback> with_names(job_arguments&& a) {
    return service_new<Job>(std::move(a.names));
}
// Pairs the whole list with a period, for the "Custom Users" top-tracks commands.
template <class Job>
service_ptr_t<threaded_process_callback> with_names_period(job_arguments&& a) {
    return service_new<Job>(std::move(a.names), std::move(a.period));
}

// The five positions of the top-tracks sets.
struct period_spec {
    // Serves as the command name in the fixed sets and as the popup caption under "Custom User".
    const char* name;
    // Starts with the closing quote, because the description starts such as top_of_user end with
    // the opening one.
    const char* description_end;  // after the quoted user name
    // Passed on to the job as text; it is not shown in the menu.
    const char* period;
};
// The index into this array is the p of the helpers below and also the priority of the matching
// "Custom User" popup. Reordering the rows would therefore change the texts and periods behind
// existing GUIDs, which are written out separately in the tables.
constexpr period_spec periods[5] = {
    {"Overall", "'.", "overall"},
    {"Over Last Year", "' over the last year.", "12month"},
    {"Over Last 6 Months", "' over the last 6 months.", "6month"},
    {"Over Last 3 Months", "' over the last 3 months.", "3month"},
    {"Over Last Week", "' over the last week.", "7day"},
};

constexpr fixed_command user_period_command(GUID guid, const char* description_start, size_t p,
                                            job_maker make) {
    // The name sets just the first member of text_form, so with_user stays false and the name is
    // the same for any user.
    return {guid,           {periods[p].name},   {description_start, true, periods[p].description_end},
            subject::user_name, periods[p].period, make};
}

// Takes the description as one finished text, since there is no single user name to insert. The
// wording of the period therefore has to be kept in step with p by hand;
// periods[p].description_end is not used here.
constexpr fixed_command custom_users_period_command(GUID guid, const char* description, size_t p,
                                                    job_maker make) {
    // subject::custom_users asks for the list of users as the job's input, so make has to be a
    // maker that reads names, such as with_names_period.
    return {guid, {periods[p].name}, {description}, subject::custom_users, periods[p].period, make};
}

// These three forms are used both as popup captions under top tracks and as command names in the
// loved and recent sets, so an edit here changes the wording in both places.
constexpr text_form user_name{"", true, ""};
constexpr text_form user_neighbours{"", true, "'s Neighbours"};
constexpr text_form user_friends{"", true, "'s Friends"};

// This start and the two for neighbours and friends end in an open quote. The user name must
// follow directly, and then a text that closes the quote.
constexpr const char* top_of_user = "Generates a playlist with the top tracks of Last.fm user '";
constexpr const char* top_of_neighbours =
    "Generates a playlist with the top tracks of the neighbours of Last.fm user '";
constexpr const char* top_of_friends =
    "Generates a playlist with the top tracks of the friends of Last.fm user '";
// Has the same shape as the user texts, but a tag from the list goes between the quotes.
constexpr const char* top_of_tag = "Generates a playlist with the top tracks on Last.fm with tag '";

// The rows follow periods, with p counting from 0 to 4. A GUID belongs to its user-and-period
// pair, so when rows are moved the GUID, the index and the job have to move together.
constexpr fixed_command ttp_u_commands[] = {
    user_period_command(guid_literal("{BEF25348-2D8D-4FA2-B9E4-F66CAA82A55A}"), top_of_user, 0,
                        with_name_period<GenerateUserTopTracksPlaylist>),
    user_period_command(guid_literal("{C663991C-F33D-45E1-A50B-674288F33102}"), top_of_user, 1,
                        with_name_period<GenerateUserTopTracksPlaylist>),
    user_period_command(guid_literal("{2EE037A2-4A07-4829-A8C4-524AE8F92333}"), top_of_user, 2,
                        with_name_period<GenerateUserTopTracksPlaylist>),
    user_period_command(guid_literal("{6F3C5327-900D-4FB9-B1B3-8848B12E2730}"), top_of_user, 3,
                        with_name_period<GenerateUserTopTracksPlaylist>),
    user_period_command(guid_literal("{96F90695-A739-4FF0-A3CD-32D8896EF7EA}"), top_of_user, 4,
                        with_name_period<GenerateUserTopTracksPlaylist>),
};

// The job still receives the configured user's name, not a list of neighbours: user_period_command
// sets subject::user_name, and the choice of job class is what makes it about neighbours.
constexpr fixed_command ttp_n_commands[] = {
    user_period_command(guid_literal("{FC55E766-D884-43C6-B03C-14F4BA0AC3A6}"), top_of_neighbours,
                        0, with_name_period<GenerateNeighboursTopTracksPlaylist>),
    user_period_command(guid_literal("{9DA6C35A-4FD2-4FB9-8282-5F574627ED27}"), top_of_neighbours,
                        1, with_name_period<GenerateNeighboursTopTracksPlaylist>),
    user_period_command(guid_literal("{C7FFA2AE-1D24-491C-8E17-DFA5D7EC32FF}"), top_of_neighbours,
                        2, with_name_period<GenerateNeighboursTopTracksPlaylist>),
    user_period_command(guid_literal("{DBB5E15F-6C6F-400E-95E7-59C4AACD2428}"), top_of_neighbours,
                        3, with_name_period<GenerateNeighboursTopTracksPlaylist>),
    user_period_command(guid_literal("{F1FAA036-DC8E-46EB-960C-0849FF01E6CF}"), top_of_neighbours,
                        4, with_name_period<GenerateNeighboursTopTracksPlaylist>),
};

// Works like the neighbours' table, with the friends job given the configured user's name.
constexpr fixed_command ttp_f_commands[] = {
    user_period_command(guid_literal("{3582D806-C27A-4E16-AF66-050A4408117A}"), top_of_friends, 0,
                        with_name_period<GenerateFriendsTopTracksPlaylist>),
    user_period_command(guid_literal("{B31D64DF-F8BC-4620-9616-4A7AA935D731}"), top_of_friends, 1,
                        with_name_period<GenerateFriendsTopTracksPlaylist>),
    user_period_command(guid_literal("{EFDBF6F1-1EB8-4731-AD6E-96AB36B6EC28}"), top_of_friends, 2,
                        with_name_period<GenerateFriendsTopTracksPlaylist>),
    user_period_command(guid_literal("{8B3304AC-6FBB-40D1-9B2A-84812B0D685F}"), top_of_friends, 3,
                        with_name_period<GenerateFriendsTopTracksPlaylist>),
    user_period_command(guid_literal("{0B6F061C-311D-4E0A-B205-DCC177EC4CDB}"), top_of_friends, 4,
                        with_name_period<GenerateFriendsTopTracksPlaylist>),
};

// One command covers all custom users together. The "Custom User" popups further down offer the
// same periods for one user at a time.
constexpr fixed_command ttp_custom_users_commands[] = {
    custom_users_period_command(
        guid_literal("{F049DD3A-BD6F-4851-A32C-669A6177B018}"),
        "Generates a playlist with the top tracks of the custom Last.fm users.", 0,
        with_names_period<GenerateCustomUsersTopTracksPlaylist>),
    custom_users_period_command(
        guid_literal("{A30204F7-D211-47C1-9F7F-C2EE85DE09EE}"),
        "Generates a playlist with the top tracks of the custom Last.fm users over the last year.",
        1, with_names_period<GenerateCustomUsersTopTracksPlaylist>),
    custom_users_period_command(
        guid_literal("{164A0303-7438-414D-B0FC-06D73C74A866}"),
        "Generates a playlist with the top tracks of the custom Last.fm users over the last 6 "
        "months.",
        2, with_names_period<GenerateCustomUsersTopTracksPlaylist>),
    custom_users_period_command(
        guid_literal("{FD16323B-9EC0-4513-9CBD-7A8A7845FCA1}"),
        "Generates a playlist with the top tracks of the custom Last.fm users over the last 3 "
        "months.",
        3, with_names_period<GenerateCustomUsersTopTracksPlaylist>),
    custom_users_period_command(
        guid_literal("{E42F5E31-51D0-4D89-9AB5-C3838DFDFCEF}"),
        "Generates a playlist with the top tracks of the custom Last.fm users over the last week.",
        4, with_names_period<GenerateCustomUsersTopTracksPlaylist>),
};

// Loved tracks have no period, so the period is empty and the makers used here do not pass it on.
// In a row, the subject and the maker must agree: user_name goes with with_name, custom_users with
// with_names. A wrong pair would still compile, but the job would be built from a field that was
// not meant for it.
constexpr fixed_command ltp_commands[] = {
    {guid_literal("{F4ACA101-7C3D-4810-B8D3-490124B6F4F4}"), user_name,
     {"Generates a playlist with the loved tracks of Last.fm user '", true, "'."},
     subject::user_name, "", with_name<GenerateUserLovedTracksPlaylist>},
    {guid_literal("{4B9585A7-9DE3-4B7F-87C3-8671558E04C4}"), user_neighbours,
     {"Generates a playlist with the loved tracks of the neighbours of Last.fm user '", true, "'."},
     subject::user_name, "", with_name<GenerateNeighboursLovedTracksPlaylist>},
    {guid_literal("{32883C78-E23E-4384-9C40-C9D0DD2E475F}"), user_friends,
     {"Generates a playlist with the loved tracks of the friends of Last.fm user '", true, "'."},
     subject::user_name, "", with_name<GenerateFriendsLovedTracksPlaylist>},
    {guid_literal("{EFAEDB65-AAC4-4F23-A9A1-D3C7D89420E7}"), {"Custom Users"},
     {"Generates a playlist with the loved tracks of the custom Last.fm users."},
     subject::custom_users, "", with_names<GenerateCustomUsersLovedTracksPlaylist>},
};

// Has the same four rows as the loved tracks, with their own GUIDs and job classes.
constexpr fixed_command rtp_commands[] = {
    {guid_literal("{B48F4B6C-4885-407B-9806-C6AA8E2C8086}"), user_name,
     {"Generates a playlist with the recent tracks of Last.fm user '", true, "'."},
     subject::user_name, "", with_name<GenerateUserRecentTracksPlaylist>},
    {guid_literal("{14801737-ADE5-47E3-A091-5214CE6FDF2D}"), user_neighbours,
     {"Generates a playlist with the recent tracks of the neighbours of Last.fm user '", true,
      "'."},
     subject::user_name, "", with_name<GenerateNeighboursRecentTracksPlaylist>},
    {guid_literal("{3CF8239B-3734-4D2A-9F57-72F0A8424916}"), user_friends,
     {"Generates a playlist with the recent tracks of the friends of Last.fm user '", true, "'."},
     subject::user_name, "", with_name<GenerateFriendsRecentTracksPlaylist>},
    {guid_literal("{4103B644-CC68-4740-BD71-986E1C38E6B3}"), {"Custom Users"},
     {"Generates a playlist with the recent tracks of the custom Last.fm users."},
     subject::custom_users, "", with_names<GenerateCustomUsersRecentTracksPlaylist>},
};

// A set with fixed commands only.
constexpr command_set_spec fixed_set(GUID parent, std::span<const fixed_command> commands) {
    // A null list means there are no item commands, so the item fields after it are fillers. The
    // span refers to the array without copying it, so the array needs static storage, as the
    // tables above have.
    return {parent, commands, nullptr, {}, "", "", "", nullptr};
}

// A set of one top-tracks command per custom user, for period p.
constexpr command_set_spec custom_user_period_set(GUID parent, GUID tail, size_t p) {
    // No fixed commands here: the set has as many commands as custom_users_list has items and is
    // empty when the list is. It holds the list's address, so it follows later changes to the
    // list. For the item "abc" and p = 4 the description ends in "user 'abc' over the last week."
    // and the period is "7day".
    return {parent, {}, &custom_users_list, tail, top_of_user, periods[p].description_end,
            periods[p].period, with_name_period<GenerateUserTopTracksPlaylist>};
}

// Works for both tag lists, as they differ just in the list, the parent and the GUID tail. For the
// item "rock" the description ends in "with tag 'rock'." The tag reaches the job through
// job_arguments::name, the same field that carries a user name elsewhere.
constexpr command_set_spec tag_set(GUID parent, const std::vector<std::string>* list, GUID tail) {
    return {parent, {}, list, tail, top_of_tag, "'.", "", with_name<GenerateTagTopTracksPlaylist>};
}

}  // namespace

// The popup definitions can be constexpr and still be visible to other files because the header
// declares them extern first. Without that declaration in scope they would be local to this file.
// The three popups directly under the Last.fm group have the priorities 0 to 2.
constexpr popup_spec popup_ttp{guid_literal("{04BBBD41-2D63-4CE8-926F-9CEBBBFAC8AF}"),
                           lastfm_group_guid, 0, {"Last.fm Top Tracks"}};
constexpr popup_spec popup_ltp{guid_literal("{9A2381DA-5C66-49FA-89BF-DE35D6B796C0}"),
                           lastfm_group_guid, 1, {"Last.fm Loved Tracks"}};
constexpr popup_spec popup_rtp{guid_literal("{DB82F12A-27BB-48CE-B40A-58ABC5F905EF}"),
                           lastfm_group_guid, 2, {"Last.fm Recent Tracks"}};
// Children of popup_ttp are numbered 0 to 6 in the order they are defined. The caption is a
// text_form with the user in it, so it has to go through compose before it is shown.
constexpr popup_spec popup_ttp_u{guid_literal("{9298E62B-53A5-496D-BC5A-D43B816F21D9}"),
                             popup_ttp.guid, 0, user_name};
constexpr popup_spec popup_ttp_n{guid_literal("{5DC56F60-BB90-4732-9D91-26DBA85AB562}"),
                             popup_ttp.guid, 1, user_neighbours};
constexpr popup_spec popup_ttp_f{guid_literal("{5A40A26B-A9A8-4823-A621-44C45E0E96A5}"),
                             popup_ttp.guid, 2, user_friends};
// Has no command set of its own in these tables; it holds five further popups, one per period, and
// those carry the commands.
constexpr popup_spec popup_ttp_custom_user{guid_literal("{6D93C0A9-1FA9-4D1B-9D9F-1F17119281AF}"),
                                       popup_ttp.guid, 3, {"Custom User"}};
// Differs from the popup before it: its commands run one job for the whole list, while "Custom
// User" leads to commands for single users.
constexpr popup_spec popup_ttp_custom_users{guid_literal("{65A9990B-C804-4F0E-86CB-D5EBFD692349}"),
                                        popup_ttp.guid, 4, {"Custom Users"}};
// The two tag popups have fixed captions; the tags themselves appear as commands inside them.
constexpr popup_spec popup_ttp_top_tags{guid_literal("{007AE230-7A3F-4E09-BB27-02A27BA895C4}"),
                                    popup_ttp.guid, 5, {"Top Tags"}};
constexpr popup_spec popup_ttp_custom_tags{guid_literal("{8A5DF9C0-FB5D-4EA3-A522-2D3F51A5D221}"),
                                       popup_ttp.guid, 6, {"Custom Tags"}};
// The third menu level: Last.fm Top Tracks, Custom User, then the period. The index into periods,
// the priority here and the p of the matching command set further down must be the same number.
constexpr popup_spec popup_ttp_custom_user_overall{
    guid_literal("{D6CA4A2A-1C87-430E-B23C-A5909094558C}"), popup_ttp_custom_user.guid, 0,
    {periods[0].name}};
constexpr popup_spec popup_ttp_custom_user_year{guid_literal("{5F8100FD-79A0-4664-8309-41E18EDF0381}"),
                                            popup_ttp_custom_user.guid, 1, {periods[1].name}};
constexpr popup_spec popup_ttp_custom_user_6month{
    guid_literal("{1DBA5668-8CAF-49BC-8E0F-EA135E31E0C8}"), popup_ttp_custom_user.guid, 2,
    {periods[2].name}};
constexpr popup_spec popup_ttp_custom_user_3month{
    guid_literal("{94FF6A86-30FE-4DA2-9EE3-469DA1CEDE03}"), popup_ttp_custom_user.guid, 3,
    {periods[3].name}};
constexpr popup_spec popup_ttp_custom_user_week{guid_literal("{CC828DE8-928F-4EED-B081-BFA73FAE5C1E}"),
                                            popup_ttp_custom_user.guid, 4, {periods[4].name}};

// A set is attached to its popup through the GUID, so using popup_ttp_u.guid instead of repeating
// the literal keeps the two from drifting apart.
constexpr command_set_spec commands_ttp_u = fixed_set(popup_ttp_u.guid, ttp_u_commands);
constexpr command_set_spec commands_ttp_n = fixed_set(popup_ttp_n.guid, ttp_n_commands);
constexpr command_set_spec commands_ttp_f = fixed_set(popup_ttp_f.guid, ttp_f_commands);
// Uses fixed_set although it concerns custom users: its five commands exist whatever the list
// holds.
constexpr command_set_spec commands_ttp_custom_users =
    fixed_set(popup_ttp_custom_users.guid, ttp_custom_users_commands);

// The first eight digits of a tail are zero because the item number takes their place. The third
// user, i = 2, gets {00000003-21BB-4C5C-BF37-A2A50106ED3A}. The rest of the tail must differ from
// set to set, or equal positions in two sets would share a GUID. The GUID follows the position and
// not the name, so a reordered list gives a user another GUID.
constexpr command_set_spec commands_ttp_custom_user_overall = custom_user_period_set(
    popup_ttp_custom_user_overall.guid, guid_literal("{00000000-21BB-4C5C-BF37-A2A50106ED3A}"), 0);
constexpr command_set_spec commands_ttp_custom_user_year = custom_user_period_set(
    popup_ttp_custom_user_year.guid, guid_literal("{00000000-7D3B-4EDA-88DD-AD27D30B09A6}"), 1);
constexpr command_set_spec commands_ttp_custom_user_6month = custom_user_period_set(
    popup_ttp_custom_user_6month.guid, guid_literal("{00000000-C836-4EF0-A008-35AD791A8232}"), 2);
constexpr command_set_spec commands_ttp_custom_user_3month = custom_user_period_set(
    popup_ttp_custom_user_3month.guid, guid_literal("{00000000-851D-48E6-8F72-C03AE18BF6FD}"), 3);
constexpr command_set_spec commands_ttp_custom_user_week = custom_user_period_set(
    popup_ttp_custom_user_week.guid, guid_literal("{00000000-B739-46B7-8C11-5F139BA5A0FF}"), 4);

// top_tags_list is refilled when the preferences are applied, so the commands in this set can
// change while the program runs.
constexpr command_set_spec commands_ttp_top_tags =
    tag_set(popup_ttp_top_tags.guid, &top_tags_list,
            guid_literal("{00000000-59ED-47A2-AAF1-C952DD485796}"));
// Its own tail keeps the first custom tag apart from the first top tag, even when both are the
// same word.
constexpr command_set_spec commands_ttp_custom_tags =
    tag_set(popup_ttp_custom_tags.guid, &custom_tags_list,
            guid_literal("{00000000-49D7-4179-9DDA-A066097C0EB3}"));

// Combines both kinds of command in one popup: the four rows of ltp_commands come first, then one
// command per custom user. With two custom users the set has six commands, and the item index i
// starts again at 0 after the fixed ones.
constexpr command_set_spec commands_ltp{
    popup_ltp.guid,    ltp_commands, &custom_users_list,
    guid_literal("{00000000-D518-474C-AC07-5362BB212414}"),
    "Generates a playlist with the loved tracks of Last.fm user '", "'.", "",
    with_name<GenerateUserLovedTracksPlaylist>};
// Built like the loved set over the same list of users; the separate tail keeps the GUIDs of the
// two sets distinct.
constexpr command_set_spec commands_rtp{
    popup_rtp.guid,    rtp_commands, &custom_users_list,
    guid_literal("{00000000-46B3-4A99-9B3F-2564BDD52190}"),
    "Generates a playlist with the recent tracks of Last.fm user '", "'.", "",
    with_name<GenerateUserRecentTracksPlaylist>};

}  // namespace mxd::menus
