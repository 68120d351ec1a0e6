// SPDX-License-Identifier: GPL-3.0-or-later
// kesmar-tableau RESULTATS.json : le tableau des mesures (Markdown), chaque mesure
// à côté de son plancher, avec sa cible et si elle est atteinte.
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

#include <sched.h>
#include <algorithm>
#include <tuple>
#include <utility>
#include <unistd.h>

namespace {

// Holds what one row of the table needs, taken from one entry of the results. The time in ms is
// already converted to milliseconds, while compteurs keeps the entire JSON entry, so that counts,
// sizes and targets are looked up there by name when the row is written. The mediane flag protects
// values that come from a median against being overwritten by a single pass.
struct Mesure {
    QString base;
    long long n = 0;
    double ms = 0;
    QJsonObject compteurs;
    QString erreur;
    bool mediane = false;
};

// Gives the decimal comma, and drops the group separator so that 1234.5 prints as 1234,5 with no
// space inside the number.
const QLocale kFr = [] {
    QLocale l(QLocale::French, QLocale::France);
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}();

// Keeps roughly three significant digits whatever the size: 0.5 gives 0,500, 12.3 gives 12,30 and
// 150 gives 150,0. Both limits are strict, so exactly 1 gets two decimals and exactly 100 gets
// one.
QString nombre(double v) {
    const int decimales = v < 1 ? 3 : v < 100 ? 2 : 1;
    return kFr.toString(v, 'f', decimales);
}

// Turns the first part of a benchmark name into the text of the first column. Plain names are
// compared whole; names with a suffix fall through to the recursive cases further down, which
// strip the suffix, label the rest and append a few words. A renamed benchmark must be renamed
// here and in the order list of main too.
QString libelle(const Mesure &m) {
    // JSON numbers are read as doubles, hence the cast to print a whole number. A missing or null
    // counter gives 0.
    const long long lignes = static_cast<long long>(m.compteurs.value(QStringLiteral("lignes")).toDouble());
    if (m.base == QLatin1String("Resume")) return QStringLiteral("résumé (7 chiffres)");
    if (m.base == QLatin1String("Annees")) return QStringLiteral("années (%1)").arg(lignes);
    if (m.base == QLatin1String("Liste")) return QStringLiteral("liste d'une année, modèle rempli (%1 lignes)").arg(lignes);
    if (m.base == QLatin1String("ListeFiltre")) return QStringLiteral("liste filtrée « loyer » (%1 lignes)").arg(lignes);
    if (m.base == QLatin1String("AjoutResume")) return QStringLiteral("ajout + résumé (validation sur disque)");
    if (m.base == QLatin1String("Demarrage")) return QStringLiteral("démarrage jusqu'à la fenêtre montrée");
    if (m.base == QLatin1String("FenetreListe"))
        return QStringLiteral("fenêtre de liste ouverte et peinte, pour information (%1 lignes)").arg(lignes);
    // The markers are filled from the lowest number up, so the calls to arg must follow the order
    // of %1 and %2. The size goes through nombre() because arg on a double would write a decimal
    // point instead of the French comma.
    if (m.base == QLatin1String("Export"))
        return QStringLiteral("export au tableur, fichier écrit (%1 lignes, %2 Mo)")
            .arg(lignes)
            .arg(nombre(m.compteurs.value(QStringLiteral("Mo_fichier")).toDouble()));
    if (m.base == QLatin1String("MemoireExport")) return QStringLiteral("pic de mémoire, kesmar-base exporter --tableur");
    if (m.base == QLatin1String("PeriodiquesDues"))
        return QStringLiteral("opérations périodiques dues au démarrage (1000 opérations, %1 dues)").arg(lignes);
    // The count shown here is N, the number in the benchmark name, not the « lignes » counter.
    if (m.base == QLatin1String("Conversion"))
        return QStringLiteral("conversion, lecteur dans un enfant (fichier généré, %1 lignes)").arg(m.n);
    if (m.base == QLatin1String("ConversionExemple")) return QStringLiteral("conversion de l'exemple Access, lecteur dans un enfant");
    // The prefix « LectureReleve » is 13 characters long, so mid(13) leaves the format:
    // LectureReleveOfx gives OFX. The names are listed one by one so that LectureReleve50Mo, which
    // shares the prefix, reaches its own label below.
    if (m.base == QLatin1String("LectureReleveOfx") || m.base == QLatin1String("LectureReleveCsv") ||
        m.base == QLatin1String("LectureReleveQif"))
        return QStringLiteral("lecture du relevé d'exemple %1, lecteur dans un enfant (%2 lignes)").arg(m.base.mid(13).toUpper()).arg(m.n);
    if (m.base == QLatin1String("ComptesCategories"))
        return QStringLiteral("fenêtre « Comptes et catégories » relue, pour information (%1 comptes, %2 catégories)")
            .arg(m.compteurs.value(QStringLiteral("comptes")).toDouble())
            .arg(m.compteurs.value(QStringLiteral("categories")).toDouble());
    // Matches on the prefix, so another format needs no new case here: past the 12 characters of «
    // ApercuReleve », the rest of the name is shown as it stands.
    if (m.base.startsWith(QLatin1String("ApercuReleve")))
        return QStringLiteral("aperçu d'un relevé %1 de %2 lignes (lu par l'enfant, comparé au compte)")
            .arg(m.base.mid(12))
            .arg(lignes);
    if (m.base == QLatin1String("LectureReleve50Mo"))
        return QStringLiteral("lecture d'un relevé CSV de %1 Mo par l'enfant, pour information (%2 lignes)")
            .arg(nombre(m.compteurs.value(QStringLiteral("Mo_fichier")).toDouble()))
            .arg(lignes);
    if (m.base == QLatin1String("ImportReleve"))
        return QStringLiteral("import d'un relevé, %1 lignes cochées (une écriture)").arg(lignes);
    if (m.base == QLatin1String("GraphiqueSolde"))
        return QStringLiteral("graphique du solde, tous les comptes : requête, séries, peinture");
    if (m.base == QLatin1String("GraphiqueParMois"))
        return QStringLiteral("graphique par mois (2024) : requête, séries, peinture");
    if (m.base == QLatin1String("GraphiqueParCategorie"))
        return QStringLiteral("graphique par catégorie (2024) : requête, séries, peinture");
    if (m.base == QLatin1String("RapprochementOuverture"))
        return QStringLiteral("fenêtre « Rapprocher un compte » ouverte (%1 lignes non rapprochées)").arg(lignes);
    if (m.base == QLatin1String("RapprochementCoche"))
        return QStringLiteral("une coche du rapprochement, quatre chiffres repeints (%1 lignes)").arg(lignes);
    // Strips the 5 characters of the suffix from a copy and labels what is left. With
    // RechercheMot.ecran.seul, the recursion first sees RechercheMot.ecran, then RechercheMot, and
    // the two endings are added on the way back. The copy keeps its counters, so the line count
    // remains that of this measure.
    if (m.base.endsWith(QLatin1String(".seul"))) {
        Mesure seul = m;
        seul.base.chop(5);
        return libelle(seul) + QStringLiteral(", comptée par un seul fil, pour comparer");
    }
    // La recherche comme la fenêtre la montre : le premier écran, puis le nombre et la somme.
    for (const auto &[suffixe, texte] : {std::pair{QLatin1String(".ecran"), QStringLiteral(", premier écran seul")},
                                         std::pair{QLatin1String(".totaux"), QStringLiteral(", nombre et somme seuls")}}) {
        // Only the first matching suffix is handled in this call; the recursion takes care of what
        // remains in the name.
        if (!m.base.endsWith(suffixe)) continue;
        Mesure partie = m;
        partie.base.chop(suffixe.size());
        return libelle(partie) + texte;
    }
    if (m.base == QLatin1String("RechercheMot")) return QStringLiteral("recherche « plombier », index (%1 lignes)").arg(lignes);
    if (m.base == QLatin1String("RechercheMotCourant"))
        return QStringLiteral("recherche « dentiste », index (%1 lignes)").arg(lignes);
    if (m.base == QLatin1String("RechercheDeuxMots"))
        return QStringLiteral("recherche « dentiste janvier », index (%1 lignes)").arg(lignes);
    if (m.base == QLatin1String("RechercheMotMontant"))
        return QStringLiteral("recherche « dentiste » et « 100 à 250 », index (%1 lignes)").arg(lignes);
    if (m.base == QLatin1String("RechercheSousChaine"))
        return QStringLiteral("recherche « ntiste », morceau de mot, index (%1 lignes)").arg(lignes);
    if (m.base == QLatin1String("RechercheSousChaineAbsente"))
        return QStringLiteral("recherche « arche », morceau absent, index (%1 lignes)").arg(lignes);
    if (m.base == QLatin1String("RechercheMotCourt"))
        return QStringLiteral("recherche « ja », mot court, index (%1 lignes)").arg(lignes);
    if (m.base == QLatin1String("RecherchePonctuation"))
        return QStringLiteral("recherche « n° », ponctuation, index (%1 lignes)").arg(lignes);
    if (m.base == QLatin1String("RapprochementLecture"))
        return QStringLiteral("lecture du compte à rapprocher seule, pour information (%1 lignes)").arg(lignes);
    if (m.base == QLatin1String("RechercheSansIndex"))
        return QStringLiteral("recherche « plombier », sans index (%1 lignes)").arg(lignes);
    if (m.base == QLatin1String("RechercheSansIndexDeuxMots"))
        return QStringLiteral("recherche « dentiste janvier », sans index (%1 lignes)").arg(lignes);
    if (m.base == QLatin1String("CreationIndex")) return QStringLiteral("création de l'index de recherche, pour information");
    if (m.base == QLatin1String("Memoire")) return QStringLiteral("pic de mémoire, une année listée (%1 lignes)").arg(lignes);
    // A benchmark with no label still gets a row, under its raw name.
    return m.base;
}

// Returns the text after the colon on the first « model name » line, which Linux repeats for each
// logical processor. Where the file cannot be opened or has no such line, as on some
// architectures, the result is a question mark, and the table is still produced.
QString modeleProcesseur() {
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    // The file is read whole before being split, since files under /proc report a size of zero and
    // testing for the end by size would stop at once.
    for (const QByteArray &ligne : f.readAll().split('\n'))
        if (ligne.startsWith("model name")) return QString::fromUtf8(ligne.mid(ligne.indexOf(':') + 1)).trimmed();
    return QStringLiteral("?");
}

}  // namespace

// Reads the results, keeps one Mesure per name and N, sorts them, then writes one row for each
// measure that is not a floor. The table goes to standard output and error messages to standard
// error, so the output can be redirected to a Markdown file. Exit status is 2 for wrong usage and
// 1 for a file that cannot be opened or parsed.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream sortie(stdout);
    if (argc != 2) {
        QTextStream(stderr) << "Usage : kesmar-tableau RESULTATS.json\n";
        return 2;
    }
    QFile f(QString::fromLocal8Bit(argv[1]));
    if (!f.open(QIODevice::ReadOnly)) {
        QTextStream(stderr) << "kesmar-tableau : " << f.fileName() << " illisible\n";
        return 1;
    }
    // Google Benchmark écrit NaN (coefficient de variation d'un compteur toujours nul, comme
    // « lignes » d'une recherche qui ne trouve rien), que JSON n'a pas : sans cela, rien ne se lit.
    const QString texte = QString::fromUtf8(f.readAll())
                              .replace(QRegularExpression(QStringLiteral("(:\\s*)-?(NaN|nan|Infinity|inf)\\b")),
                                       QStringLiteral("\\1null"));
    QJsonParseError erreur;
    const QJsonDocument document = QJsonDocument::fromJson(texte.toUtf8(), &erreur);
    if (erreur.error != QJsonParseError::NoError) {
        QTextStream(stderr) << "kesmar-tableau : " << f.fileName() << " illisible (" << erreur.errorString() << ")\n";
        return 1;
    }
    const QJsonObject racine = document.object();

    // Une mesure par nom « Base/N/… » : la médiane des répétitions, ou la seule passe.
    QStringList ordre;
    // Keyed by « Base/N ». The map sorts its keys as text, which would put N = 1000000 before N =
    // 200000, so the order of the rows is held in the separate list ordre.
    QMap<QString, Mesure> mesures;
    for (const QJsonValue &v : racine.value(QStringLiteral("benchmarks")).toArray()) {
        const QJsonObject o = v.toObject();
        const bool agregat = o.value(QStringLiteral("run_type")).toString() == QLatin1String("aggregate");
        // With repetitions, the results also hold other aggregates such as the mean and the
        // standard deviation. Letting them through would overwrite the median, since they share
        // its run_name.
        if (agregat && o.value(QStringLiteral("aggregate_name")).toString() != QLatin1String("median")) continue;
        // Only the first two parts count: Liste/100000/iterations:1 gives the key Liste/100000. A
        // name without a slash has no N and is left out of the table.
        const QStringList parties = o.value(QStringLiteral("run_name")).toString().split(u'/');
        if (parties.size() < 2) continue;
        const QString cle = parties[0] + u'/' + parties[1];
        // Creates an empty entry the first time a key is seen, with mediane false, so the test
        // that follows lets the first entry through.
        Mesure &m = mesures[cle];
        if (m.mediane && !agregat) continue;  // la médiane l'emporte sur les passes isolées
        // Recorded once per key, at its first appearance; the stable sort below falls back on this
        // order for ties.
        if (!ordre.contains(cle)) ordre << cle;
        m.base = parties[0];
        m.n = parties[1].toLongLong();
        // Once this is true, single passes of the same key are skipped, while a median read after
        // them replaces their values. Without any median, the last pass read wins.
        m.mediane = agregat;
        // Brings each unit to milliseconds: 2500 us times 1e-3 is 2.5 ms, and 2 s times 1e3 is
        // 2000 ms. The factor stays at 1 for « ms ».
        double facteur = 1;
        const QString unite = o.value(QStringLiteral("time_unit")).toString();
        if (unite == QLatin1String("us")) facteur = 1e-3;
        else if (unite == QLatin1String("ns")) facteur = 1e-6;
        else if (unite == QLatin1String("s")) facteur = 1e3;
        m.ms = o.value(QStringLiteral("real_time")).toDouble() * facteur;
        m.compteurs = o;
        // The message is not cleared when a later entry of the same key overwrites the numbers, so
        // a failed pass read before the median still makes the row an error.
        if (o.value(QStringLiteral("error_occurred")).toBool())
            m.erreur = o.value(QStringLiteral("error_message")).toString();
    }

    // Les passes sont entremêlées : le tableau les remet dans l'ordre des mesures, puis de N.
    const QStringList rangs = {QStringLiteral("Resume"),      QStringLiteral("Annees"),
                               QStringLiteral("Liste"),       QStringLiteral("ListeFiltre"),
                               QStringLiteral("AjoutResume"), QStringLiteral("Demarrage"),
                               QStringLiteral("FenetreListe"), QStringLiteral("Memoire"),
                               QStringLiteral("Export"),      QStringLiteral("MemoireExport"),
                               QStringLiteral("ConversionExemple"), QStringLiteral("Conversion"),
                               QStringLiteral("LectureReleveOfx"), QStringLiteral("LectureReleveCsv"),
                               QStringLiteral("LectureReleveQif"), QStringLiteral("PeriodiquesDues"),
                               QStringLiteral("ComptesCategories"), QStringLiteral("GraphiqueSolde"),
                               QStringLiteral("GraphiqueParMois"), QStringLiteral("GraphiqueParCategorie"),
                               QStringLiteral("RapprochementOuverture"), QStringLiteral("RapprochementLecture"),
                               QStringLiteral("RapprochementCoche"),
                               QStringLiteral("RechercheMot"), QStringLiteral("RechercheMotCourant"),
                               QStringLiteral("RechercheDeuxMots"), QStringLiteral("RechercheMotMontant"),
                               QStringLiteral("RechercheSousChaine"), QStringLiteral("RechercheSousChaineAbsente"),
                               QStringLiteral("RechercheMotCourt"), QStringLiteral("RecherchePonctuation"),
                               QStringLiteral("RechercheSansIndex"), QStringLiteral("RechercheSansIndexDeuxMots"),
                               QStringLiteral("CreationIndex")};
    // Builds the sort key: place in the list, then N, then part of a search. The suffixes are
    // removed first so that a floor or a single-thread variant lands beside its main measure. For
    // example, RechercheMot.ecran, RechercheMot.totaux and RechercheMot with the same N get parts
    // 0, 1 and 2 and come out in that order.
    auto rang = [&](const QString &cle) {
        const Mesure &m = mesures[cle];
        QString base = m.base;
        // These two must go before the part is worked out: in RechercheMot.ecran.plancher, the
        // name does not end with « .ecran » until the floor suffix is gone.
        base.remove(QStringLiteral(".plancher"));
        base.remove(QStringLiteral(".seul"));
        // Une recherche : son premier écran, son nombre et sa somme, puis les deux à la suite.
        const int partie = base.endsWith(QLatin1String(".ecran")) ? 0 : base.endsWith(QLatin1String(".totaux")) ? 1 : 2;
        base.remove(QStringLiteral(".ecran"));
        base.remove(QStringLiteral(".totaux"));
        // The lookup wants the exact name. A measure that is not in the list, such as
        // ImportReleve, gets the size of the list as its rank and so comes after the listed ones.
        const int r = static_cast<int>(rangs.indexOf(base));
        return std::make_tuple(r < 0 ? static_cast<int>(rangs.size()) : r, m.n, partie);
    };
    // Stability matters because a measure, its floor and its « .seul » variant can have equal
    // keys; they then keep the order in which they were read.
    std::stable_sort(ordre.begin(), ordre.end(), [&](const QString &a, const QString &b) { return rang(a) < rang(b); });

    const long coeurs = sysconf(_SC_NPROCESSORS_ONLN);
    cpu_set_t utilises;
    CPU_ZERO(&utilises);
    // This is the affinity of this process, so the remark printed below describes the measures
    // only if both were launched with the same one. If the call fails, 0 makes the remark
    // disappear.
    const int epingles = sched_getaffinity(0, sizeof utilises, &utilises) == 0 ? CPU_COUNT(&utilises) : 0;
    sortie << "\nMachine : " << modeleProcesseur() << ", " << coeurs << " cœurs";
    if (epingles > 0 && epingles < coeurs) sortie << " (mesures sur " << epingles << " cœurs)";
    sortie << "\n\n";
    sortie << "| mesure | N | médiane | plancher | rapport | cible | atteinte |\n";
    sortie << "|---|---:|---:|---:|---:|---|---|\n";
    int manquees = 0;
    for (const QString &cle : ordre) {
        const Mesure &m = mesures[cle];
        // A floor gets no row of its own; it is shown in the columns of the measure it belongs to.
        if (m.base.endsWith(QLatin1String(".plancher"))) continue;
        // The floor must have the same N and the full name of the measure, suffixes included:
        // RechercheMot.ecran/100000 looks for RechercheMot.ecran.plancher/100000.
        const QString clePlancher = m.base + QStringLiteral(".plancher/") + QString::number(m.n);
        // The contains() test comes first because the square brackets would insert an empty
        // measure for a missing key.
        const Mesure *plancher = mesures.contains(clePlancher) ? &mesures[clePlancher] : nullptr;
        // A failed floor also spoils the row, since the comparison would mean nothing. The row
        // counts as missed, and its empty cells keep the seven columns aligned.
        if (!m.erreur.isEmpty() || (plancher && !plancher->erreur.isEmpty())) {
            sortie << "| " << libelle(m) << " | " << m.n << " | erreur : " << (m.erreur.isEmpty() ? plancher->erreur : m.erreur)
                   << " | | | | non |\n";
            ++manquees;
            continue;
        }
        // Each target that exists adds its text here and is combined into atteinte, so a row with
        // several targets passes only if it meets them all.
        QStringList cibles;
        bool atteinte = true;
        QString valeur, valeurPlancher = QStringLiteral("—"), rapport = QStringLiteral("—");
        // The presence of the « Mo » counter marks a memory measure: its value and its own target
        // are then in megabytes, and cible_ms is not looked at.
        if (m.compteurs.contains(QStringLiteral("Mo"))) {
            const double mo = m.compteurs.value(QStringLiteral("Mo")).toDouble();
            valeur = nombre(mo) + QStringLiteral(" Mo");
            const double cibleMo = m.compteurs.value(QStringLiteral("cible_mo")).toDouble();
            if (cibleMo > 0) {
                cibles << QStringLiteral("≤ %1 Mo").arg(cibleMo);
                atteinte = atteinte && mo <= cibleMo;
            }
        } else {
            valeur = nombre(m.ms) + QStringLiteral(" ms");
            const double cibleMs = m.compteurs.value(QStringLiteral("cible_ms")).toDouble();
            // An absent target reads as 0, which means that none was set, not a limit of zero.
            if (cibleMs > 0) {
                cibles << QStringLiteral("≤ %1 ms").arg(cibleMs);
                atteinte = atteinte && m.ms <= cibleMs;
            }
        }
        // Also avoids dividing by zero when the floor has no time.
        if (plancher && plancher->ms > 0) {
            valeurPlancher = nombre(plancher->ms) + QStringLiteral(" ms");
            const double r = m.ms / plancher->ms;
            rapport = kFr.toString(r, 'f', 2) + QStringLiteral(" ×");
            // The two limits against the floor are independent. With 12 ms over a floor of 10 ms,
            // the overhead is 2 ms and the ratio 1,20: a limit of 3 ms is met, while a maximum
            // ratio of 1,10 is not.
            const double surcoutMax = m.compteurs.value(QStringLiteral("surcout_max_ms")).toDouble();
            if (surcoutMax > 0) {
                cibles << QStringLiteral("≤ plancher + %1 ms").arg(surcoutMax);
                atteinte = atteinte && m.ms - plancher->ms <= surcoutMax;
            }
            const double rapportMax = m.compteurs.value(QStringLiteral("rapport_max")).toDouble();
            if (rapportMax > 0) {
                cibles << QStringLiteral("≤ %1 ×").arg(kFr.toString(rapportMax, 'f', 2));
                atteinte = atteinte && r <= rapportMax;
            }
        }
        // A row without any target keeps atteinte true, so it is not counted here, and its last
        // two cells show a dash rather than « oui ».
        if (!atteinte) ++manquees;
        sortie << "| " << libelle(m) << " | " << m.n << " | " << valeur << " | " << valeurPlancher << " | " << rapport
               << " | " << (cibles.isEmpty() ? QStringLiteral("—") : cibles.join(QStringLiteral(", "))) << " | "
               << (cibles.isEmpty() ? QStringLiteral("—") : atteinte ? QStringLiteral("oui") : QStringLiteral("non"))
               << " |\n";
    }
    sortie << "\n" << (manquees == 0 ? QStringLiteral("Toutes les cibles sont atteintes.")
                                     : QStringLiteral("%1 mesure(s) hors cible.").arg(manquees))
           << "\n";
    // Missed targets do not change the exit status; they appear only in the closing sentence.
    return 0;
}
