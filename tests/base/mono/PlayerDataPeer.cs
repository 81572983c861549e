// The save blob's reference peer: the same record as the game's PlayerData, written and read by
// Mono's BinaryFormatter. Compiled as Assembly-CSharp.exe so that the library record carries the
// same name as the game's own writer.
//
//   mono Assembly-CSharp.exe write DIR   writes one blob per case into DIR (CASE.bin)
//   mono Assembly-CSharp.exe dump FILE   reads a blob and prints it as reefpop-save dump does
//   mono Assembly-CSharp.exe weeks A B   week of the year of each day of years A..B under every
//                                        rule and first day of the week
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Reflection;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;

[Serializable]
public class PlayerData
{
    public int version { get; set; }
    public long stageMoney { get; set; }
    public int userLevel { get; set; }
    public int userNameIndex { get; set; }
    public long userWealth { get; set; }
    public long userBestWealth { get; set; }
    public long userBestScore { get; set; }
    public long userStartMoney { get; set; }
    public int userWinRowCount { get; set; }
    public int aiLevel { get; set; }
    public int aiDisplayLevel { get; set; }
    public long aiMoney { get; set; }
    public long aiStartMoney { get; set; }
    public long playCount { get; set; }
    public long winCount { get; set; }
    public long winPerfectCount { get; set; }
    public long behindWinCount { get; set; }
    public long behindLoseCount { get; set; }
    public long totalWinScore { get; set; }
    public long totalLoseScore { get; set; }
    public long godoriCount { get; set; }
    public long hongdanCount { get; set; }
    public long chungdanCount { get; set; }
    public long chodanCount { get; set; }
    public string startDate { get; set; }
    private List<string> listWeekMoney = new List<string>();
    public List<string> weekMoney { get { return listWeekMoney; } set { listWeekMoney = value; } }
}

public static class Peer
{
    static Dictionary<string, PlayerData> Cases()
    {
        var cases = new Dictionary<string, PlayerData>();
        cases["fresh"] = new PlayerData();

        cases["level1"] = new PlayerData { userLevel = 1 };

        cases["startdate"] = new PlayerData { startDate = "2024-03-01 09:30:00" };

        var full = new PlayerData
        {
            version = 3, stageMoney = 5000000000L, userLevel = 42, userNameIndex = -7,
            userWealth = long.MaxValue, userBestWealth = long.MinValue, userBestScore = 123456789012L,
            userStartMoney = 100000, userWinRowCount = int.MaxValue, aiLevel = int.MinValue,
            aiDisplayLevel = 9, aiMoney = -1, aiStartMoney = 1, playCount = 1000, winCount = 600,
            winPerfectCount = 12, behindWinCount = 34, behindLoseCount = 56, totalWinScore = 7890,
            totalLoseScore = 1234, godoriCount = 5, hongdanCount = 6, chungdanCount = 7, chodanCount = 8,
            startDate = "2024년 3월 \"봄\"\\ \n\t\u0001\u007f\u0085 \U0001F980",
        };
        full.weekMoney.Add("100");
        full.weekMoney.Add("-200");
        full.weekMoney.Add("게 3마리");
        cases["full"] = full;

        var nulls = new PlayerData();
        nulls.weekMoney.Add("1");
        nulls.weekMoney.Add(null);
        nulls.weekMoney.Add(null);
        nulls.weekMoney.Add("2");
        nulls.weekMoney.Add(null);
        cases["weeks_nulls"] = nulls;

        var single = new PlayerData();
        single.weekMoney.Add("a");
        single.weekMoney.Add(null);
        single.weekMoney.Add("b");
        single.weekMoney.Add("c");
        cases["weeks_single_null"] = single;

        // One string instance in several places: the formatter writes it once and refers to it.
        var shared = new PlayerData();
        string s = new string('7', 3);
        shared.startDate = s;
        shared.weekMoney.Add(s);
        shared.weekMoney.Add(s);
        shared.weekMoney.Add("x");
        shared.weekMoney.Add(s);
        cases["weeks_repeated"] = shared;

        // Long runs of absent entries (more than 255 in a row).
        var many = new PlayerData();
        many.weekMoney.Add("first");
        for (int i = 0; i < 300; i++) many.weekMoney.Add(null);
        many.weekMoney.Add("last");
        cases["weeks_many"] = many;

        cases["null_list"] = new PlayerData { weekMoney = null };

        var empty = new PlayerData { startDate = "" };
        empty.weekMoney.Add("");
        cases["empty_strings"] = empty;

        // A list that once held entries keeps its capacity: the item array is longer than the list.
        var cleared = new PlayerData();
        for (int i = 0; i < 5; i++) cleared.weekMoney.Add(i.ToString());
        cleared.weekMoney.Clear();
        cases["cleared"] = cleared;

        var exact = new PlayerData();
        exact.weekMoney = new List<string>(new string[] { "a", "b", "c" });
        cases["weeks_exact"] = exact;

        return cases;
    }

    static void Quote(StringBuilder sb, string v)
    {
        if (v == null) { sb.Append("null"); return; }
        sb.Append('"');
        foreach (char c in v)
        {
            switch (c)
            {
                case '"': sb.Append("\\\""); break;
                case '\\': sb.Append("\\\\"); break;
                case '\b': sb.Append("\\b"); break;
                case '\f': sb.Append("\\f"); break;
                case '\n': sb.Append("\\n"); break;
                case '\r': sb.Append("\\r"); break;
                case '\t': sb.Append("\\t"); break;
                default:
                    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) sb.Append("\\u00").Append(((int)c).ToString("x2"));
                    else sb.Append(c);
                    break;
            }
        }
        sb.Append('"');
    }

    static string Dump(PlayerData d)
    {
        var sb = new StringBuilder();
        var flags = BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic;
        foreach (FieldInfo f in typeof(PlayerData).GetFields(flags))
        {
            string name = f.Name;
            if (name.StartsWith("<")) name = name.Substring(1, name.IndexOf('>') - 1);
            sb.Append(name).Append('=');
            object v = f.GetValue(d);
            if (f.FieldType == typeof(string)) Quote(sb, (string)v);
            else if (f.FieldType == typeof(List<string>))
            {
                var list = (List<string>)v;
                if (list == null) sb.Append("null");
                else
                {
                    sb.Append('[');
                    for (int i = 0; i < list.Count; i++) { if (i > 0) sb.Append(','); Quote(sb, list[i]); }
                    sb.Append(']');
                }
            }
            else sb.Append(Convert.ToString(v, System.Globalization.CultureInfo.InvariantCulture));
            sb.Append('\n');
        }
        return sb.ToString();
    }

    public static int Main(string[] args)
    {
        if (args.Length == 2 && args[0] == "write")
        {
            foreach (var kv in Cases())
            {
                using (var fs = File.Create(Path.Combine(args[1], kv.Key + ".bin")))
                    new BinaryFormatter().Serialize(fs, kv.Value);
                File.WriteAllText(Path.Combine(args[1], kv.Key + ".txt"), Dump(kv.Value), new UTF8Encoding(false));
            }
            return 0;
        }
        if (args.Length == 2 && args[0] == "dump")
        {
            object o;
            try
            {
                using (var fs = File.OpenRead(args[1])) o = new BinaryFormatter().Deserialize(fs);
            }
            catch (Exception e)
            {
                Console.Error.WriteLine("peer: " + e.GetType().Name + ": " + e.Message);
                return 2;
            }
            var d = o as PlayerData;
            if (d == null) { Console.Error.WriteLine("peer: root is not a PlayerData"); return 3; }
            byte[] bytes = new UTF8Encoding(false).GetBytes(Dump(d));
            using (var stdout = Console.OpenStandardOutput()) stdout.Write(bytes, 0, bytes.Length);
            return 0;
        }
        if (args.Length == 3 && args[0] == "weeks")
        {
            // Week of the year of every day of the years, under each rule and first day of the week.
            int from = int.Parse(args[1], CultureInfo.InvariantCulture), to = int.Parse(args[2], CultureInfo.InvariantCulture);
            var calendar = new GregorianCalendar();
            var rules = new[] { CalendarWeekRule.FirstDay, CalendarWeekRule.FirstFourDayWeek, CalendarWeekRule.FirstFullWeek };
            var sb = new StringBuilder();
            for (var d = new DateTime(from, 1, 1); d.Year <= to; d = d.AddDays(1))
            {
                sb.Append(d.ToString("yyyy-MM-dd", CultureInfo.InvariantCulture));
                foreach (var rule in rules)
                    for (int first = 0; first < 7; first++)
                        sb.Append(' ').Append(calendar.GetWeekOfYear(d, rule, (DayOfWeek)first));
                sb.Append('\n');
            }
            Console.Out.Write(sb.ToString());
            return 0;
        }
        Console.Error.WriteLine("usage: Assembly-CSharp.exe write DIR | dump FILE | weeks FROM TO");
        return 1;
    }
}
