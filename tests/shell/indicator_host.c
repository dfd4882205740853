/* A desktop's indicator host, as far as an application sees it: it owns the session bus name
 * org.kde.StatusNotifierWatcher, says a host is there, and writes each item that registers
 * ("BUS_NAME OBJECT_PATH") as a line of the file given, for the test to click through gdbus.
 *   indicator_host FILE */
#include <gio/gio.h>
#include <stdio.h>

/* Answers D-Bus calls on /StatusNotifierWatcher from a GLib main loop. The callbacks read the file
   path and the item list as globals, so main fills both before it asks for the name. The object is
   exported when the bus is connected, before the name is requested, and the file is created only
   once the name is owned, so a test that sees the file can already register. A registered item
   then goes to the list behind the property, to the file and out as a signal. */
static const char* kInterface =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "</interface></node>";

static const char* items_file;
static GPtrArray* items;

/* Only an item registration does work here; a host registration goes straight to the empty reply. */
static void call(GDBusConnection* bus, const gchar* sender, const gchar* path, const gchar* iface, const gchar* method,
                 GVariant* args, GDBusMethodInvocation* invocation, gpointer data) {
  (void)path, (void)iface, (void)data;
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* item = NULL;
    /* The & borrows the text from args, so item is not freed here. Caller :1.42 passing
       /org/app/item is recorded as ":1.42 /org/app/item", while the text org.app.Item is recorded
       as "org.app.Item /StatusNotifierItem". */
    g_variant_get(args, "(&s)", &item);
    /* An item names its object path, or its bus name with the usual path. */
    gchar* line = item[0] == '/' ? g_strdup_printf("%s %s", sender, item) : g_strdup_printf("%s /StatusNotifierItem", item);
    /* The array frees its own copy; line is still needed for the file and the signal. */
    g_ptr_array_add(items, g_strdup(line));
    /* Opening and closing the file for each item puts the line there before the caller has its
       reply. */
    FILE* out = fopen(items_file, "a");
    if (out != NULL) {
      fprintf(out, "%s\n", line);
      fclose(out);
    }
    g_dbus_connection_emit_signal(bus, NULL, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", line), NULL);
    g_free(line);
  }
  g_dbus_method_invocation_return_value(invocation, NULL);
}

static GVariant* property(GDBusConnection* bus, const gchar* sender, const gchar* path, const gchar* iface,
                          const gchar* name, GError** error, gpointer data) {
  (void)bus, (void)sender, (void)path, (void)iface, (void)error, (void)data;
  if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  /* GDBus turns away properties that the XML does not name, so only the item list is left here. */
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (guint i = 0; i < items->len; ++i) g_variant_builder_add(&list, "s", g_ptr_array_index(items, i));
  return g_variant_builder_end(&list);
}

static const GDBusInterfaceVTable kTable = {call, property, NULL, {0}};

static void acquired(GDBusConnection* bus, const gchar* name, gpointer data) {
  (void)name;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, NULL);
  /* The registration holds its own reference to the interface, which lets the node be released
     right after. */
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0], &kTable, data, NULL, NULL);
  g_dbus_node_info_unref(info);
}

static void named(GDBusConnection* bus, const gchar* name, gpointer data) {
  (void)bus, (void)name, (void)data;
  FILE* out = fopen(items_file, "a"); /* ready: the file exists */
  if (out != NULL) fclose(out);
}

/* GDBus also calls this when the bus cannot be reached or another process holds the name, so the
   program then ends with 1 instead of waiting. */
static void lost(GDBusConnection* bus, const gchar* name, gpointer loop) {
  (void)bus, (void)name;
  g_main_loop_quit(loop);
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  items_file = argv[1];
  items = g_ptr_array_new_with_free_func(g_free);
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE, acquired, named, lost,
                 loop, NULL);
  g_main_loop_run(loop);
  return 1;
}
