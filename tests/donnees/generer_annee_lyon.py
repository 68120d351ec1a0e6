#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Fait tests/donnees/annee-lyon.csv : l'année 2025 d'une autre personne (Lyon), deux banques
# aux libellés d'une autre forme que ceux d'annee-etiquetee.csv. Sert de registre tenu à
# l'écart : rien du proposeur n'a été réglé dessus. Graine fixe : le fichier est reproductible.
#   python3 tests/donnees/generer_annee_lyon.py > tests/donnees/annee-lyon.csv
import datetime
import random

alea = random.Random(2025)
lignes = []
COURANT = "Crédit Mutuel"   # « PAIEMENT CB 1203 LYON … CARTE 0…», « PRLV SEPA … ECH/… »
JOINT = "Compte SG"          # « CARTE X4821 12/03 … », « RETRAIT DAB 12/03 … »
LIVRET = "LDDS"


def jour(d):
    return d.strftime("%Y-%m-%d")


def carte(compte, d, marchand, ville):
    if compte == COURANT:
        return f"PAIEMENT CB {d:%d%m} {ville} {marchand} CARTE 0{alea.randint(1000000, 9999999)}"
    if alea.random() < 0.5:
        return f"CARTE X4821 {d:%d/%m} {marchand}"
    return f"CARTE X4821 {d:%d/%m} {marchand} {ville}"


def prlv(d, creancier):
    ics = f"FR{alea.randint(10, 99)}ZZZ{alea.randint(100000, 999999)}"
    return (f"PRLV SEPA {creancier} ECH/{d:%d%m%y} ID EMETTEUR/{ics} "
            f"MDT/{alea.choice('ABCDEFGH')}{alea.randint(100000, 999999)} REF/{alea.randint(10**9, 10**10)}")


def ajouter(d, compte, type_, montant, categorie, marchand, details):
    lignes.append((jour(d), compte, type_, f"{montant:.2f}", categorie, marchand, details))


# Habitués des paiements par carte : (marchand écrit, ville, catégorie, fois par mois, montant).
HABITUES = [
    ("CARREFOUR", "VENISSIEUX", "Courses", 3.0, (35, 140)),
    ("INTERMARCHE", "LYON", "Courses", 1.5, (20, 80)),
    ("BIOCOOP CROIX ROUSSE", "LYON", "Courses", 1.2, (15, 60)),
    ("BOULANGERIE DU PLATEAU", "LYON", "Courses", 2.5, (3, 12)),
    ("PICARD", "LYON", "Courses", 0.8, (15, 45)),
    ("BRASSERIE GEORGES", "LYON", "Restauration", 0.5, (25, 70)),
    ("O TACOS", "LYON", "Restauration", 0.8, (9, 16)),
    ("UBER EATS", "PARIS", "Restauration", 1.0, (15, 35)),
    ("TOTALENERGIES RELAIS", "BRON", "Transports", 1.2, (40, 75)),
    ("LPA PARKING", "LYON", "Transports", 0.8, (3, 18)),
    ("SNCF CONNECT", "PARIS", "Transports", 0.4, (25, 110)),
    ("PHARMACIE DES BROTTEAUX", "LYON", "Santé", 0.9, (6, 45)),
    ("PATHE BELLECOUR", "LYON", "Loisirs", 0.7, (11, 30)),
    ("FNAC", "LYON", "Loisirs", 0.4, (15, 80)),
    ("DECATHLON", "BRON", "Loisirs", 0.4, (20, 90)),
    ("AMAZON PAYMENTS", "LUXEMBOURG", "Loisirs", 1.2, (10, 70)),
    ("KIABI", "BRON", "Vêtements", 0.4, (20, 70)),
    ("ZARA", "LYON", "Vêtements", 0.3, (25, 90)),
    ("LEROY MERLIN", "BRON", "Maison", 0.5, (15, 150)),
    ("IKEA", "ST PRIEST", "Maison", 0.2, (30, 200)),
    ("MAXI ZOO", "BRON", "Animaux", 0.6, (15, 50)),
]
# Où une personne classe parfois ailleurs un achat d'habitué (quelques pour cent).
AILLEURS = {
    "Courses": ["Maison", "Cadeaux", "Restauration"],
    "Loisirs": ["Cadeaux", "Maison", "Enfants"],
    "Restauration": ["Loisirs"],
    "Transports": ["Loisirs"],
    "Maison": ["Cadeaux"],
    "Vêtements": ["Cadeaux", "Enfants"],
    "Santé": ["Courses"],
    "Animaux": ["Courses"],
}

# Marchands vus une fois, par catégorie (chaque nom n'est pris qu'une fois).
UNE_FOIS = {
    "Restauration": ["LE BOUCHON DES FILLES", "CAFE COMPTOIR ABEL", "PIZZERIA NAPOLI", "LA MERE BRAZIER",
                     "CHEZ HUGON", "KOTTERI RAMEN", "BURGER ET BLANC", "LE KITCHEN CAFE", "SUSHI YAMATO",
                     "CREPERIE DU VIEUX LYON", "LES FINES GUEULES", "TRAITEUR LIBANAIS ALI", "BISTROT DU PORT",
                     "LE PERE FOUETTARD", "FOOD TRUCK BIGBEN", "GLACIER TERRE ADELICE", "CAFE DES NEGOCIANTS",
                     "LA TAVERNE DU PARC", "PAPILLES ET CO", "SALON DE THE MADEMOISELLE"],
    "Courses": ["FROMAGERIE LA MAISON MONS", "PRIMEUR DU MARCHE QUAI", "EPICERIE ITALIENNE ROSSI",
                "BOUCHERIE SIBILIA", "LA VIE CLAIRE", "GRAND FRAIS", "NATURALIA", "CASINO SHOP",
                "AUCHAN SUPERMARCHE", "LECLERC DRIVE", "CAVE DU MOULIN", "CHOCOLATERIE BERNACHON"],
    "Transports": ["AREA AUTOROUTE A7", "APRR PEAGE", "TAXI RADIO LYON", "BLABLACAR", "CITIZ AUTOPARTAGE",
                   "GARAGE DU CENTRE AUTO", "NORAUTO", "SPEEDY", "RHONEXPRESS", "VINCI PARKING"],
    "Loisirs": ["MUSEE DES CONFLUENCES", "NUITS DE FOURVIERE", "BOWLING DE BRON", "ESCAPE GAME LOCK",
                "LIBRAIRIE PASSAGES", "CULTURA", "PISCINE DU RHONE", "THEATRE DES CELESTINS", "PARC DES OISEAUX",
                "MINI GOLF TETE D OR", "SALLE D ESCALADE VERTICAL", "DISQUAIRE SOFA", "CINEMA COMOEDIA"],
    "Vêtements": ["CELIO", "JULES", "BOCAGE CHAUSSURES", "PETIT BATEAU", "UNIQLO", "VINTED", "SERGENT MAJOR",
                  "CORDONNERIE DU PARC"],
    "Santé": ["DR LEFEBVRE", "OPTIQUE KRYS", "LABO BIOGROUP", "KINE ROUSSEAU", "CABINET DENTAIRE SAXE",
              "PHARMACIE DE LA GARE"],
    "Maison": ["CASTORAMA", "BOULANGER", "DARTY", "MAISONS DU MONDE", "BRICOMARCHE", "LA FOIR FOUILLE",
               "ACTION", "GIFI", "TRUFFAUT", "SERRURIER EXPRESS"],
    "Cadeaux": ["FLEURISTE AU NOM DE LA ROSE", "NATURE ET DECOUVERTES", "PANDORA", "SEPHORA", "MARIONNAUD",
                "JOUE CLUB", "LA GRANDE RECRE", "GALERIES LAFAYETTE", "ETSY", "BIJOUTERIE MAUBOUSSIN",
                "L OCCITANE", "CADEAUX ET CIE", "PAPETERIE BREFORT", "KING JOUET"],
    "Enfants": ["CLUB DE JUDO VILLEURBANNE", "CENTRE AERE LES PINS", "ORCHESTRE JUNIOR", "NOUNOU SERVICES",
                "AUBERT PUERICULTURE", "BABYSITTING SITTER"],
    "Animaux": ["CLINIQUE VETERINAIRE DU PARC", "TOILETTAGE CANIN", "ANIMALIS"],
}
VILLES_VACANCES = ["ANNECY", "GRENOBLE", "MARSEILLE", "LA CIOTAT", "CHAMONIX", "ANNECY LE VIEUX"]


# Et, quand les noms propres manquent, un métier et un nom (« PHARMACIE VIGNAL ») : un nom de
# famille revient d'un métier à l'autre, comme dans une vraie ville.
METIERS = {
    "Restauration": ["RESTAURANT", "BRASSERIE", "PIZZERIA", "CAFE", "BISTROT", "CREPERIE", "KEBAB", "BOUCHON"],
    "Courses": ["BOULANGERIE", "EPICERIE", "BOUCHERIE", "FROMAGERIE", "PRIMEUR", "CAVE", "PATISSERIE"],
    "Transports": ["PARKING", "STATION", "GARAGE", "TAXI", "PEAGE"],
    "Loisirs": ["LIBRAIRIE", "CINEMA", "MUSEE", "THEATRE", "BOWLING", "CLUB"],
    "Vêtements": ["BOUTIQUE", "CHAUSSURES", "MERCERIE"],
    "Santé": ["PHARMACIE", "DR", "CABINET", "OPTIQUE", "LABO"],
    "Maison": ["QUINCAILLERIE", "DROGUERIE", "BRICO", "LITERIE"],
    "Cadeaux": ["FLEURISTE", "BIJOUTERIE", "PARFUMERIE", "JOUETS", "GALERIE"],
    "Enfants": ["CRECHE", "LUDOTHEQUE", "ECOLE"],
    "Animaux": ["VETERINAIRE", "ANIMALERIE"],
}
NOMS = ["VIGNAL", "BERTHIER", "CHAMPAGNAT", "DUMAS", "FAURE", "GUILLOT", "JACQUIER", "LAFFONT", "MERCIER",
        "NOVEL", "PERRIN", "REVOL", "SAUZE", "TISSOT", "VALLIN", "BELLECOUR", "DES TERREAUX", "SAINT JEAN",
        "DE LA CROIX", "DU GRAND LYON", "MONPLAISIR", "JEAN MACE", "GERLAND", "VAISE", "CUSSET", "CHARPENNES",
        "DU MARCHE", "DES PENTES", "BROTTEAUX", "CORDELIERS", "AINAY", "PERRACHE", "DU PARC", "FOCH"]
dejaPris = set()


def tirer_une_fois(categorie):
    liste = UNE_FOIS[categorie]
    if liste and alea.random() < 0.5:
        return liste.pop(alea.randrange(len(liste)))
    while True:
        nom = f"{alea.choice(METIERS[categorie])} {alea.choice(NOMS)}"
        if nom not in dejaPris and not any(nom == h[0] for h in HABITUES):
            dejaPris.add(nom)
            return nom


debut = datetime.date(2025, 1, 1)
for n in range(365):
    d = debut + datetime.timedelta(days=n)
    # Les habitués.
    for marchand, ville, categorie, par_mois, (a, b) in HABITUES:
        if alea.random() < par_mois / 30.4:
            compte = COURANT if alea.random() < 0.7 else JOINT
            cat = categorie
            if categorie in AILLEURS and alea.random() < 0.05:
                cat = alea.choice(AILLEURS[categorie])
            ajouter(d, compte, "Retrait", alea.uniform(a, b), cat, marchand, carte(compte, d, marchand, ville))
    # Les marchands vus une fois, plus souvent en été (vacances) et en décembre (cadeaux).
    p = 0.42
    if d.month in (7, 8):
        p = 0.55
    if d.month == 12:
        p = 0.75
    if alea.random() < p:
        poids = {"Restauration": 5, "Courses": 3, "Transports": 3, "Loisirs": 3, "Vêtements": 2, "Santé": 1,
                 "Maison": 2, "Cadeaux": 2 if d.month != 12 else 9, "Enfants": 1, "Animaux": 0.5}
        cats = list(poids)
        cat = alea.choices(cats, weights=[poids[c] for c in cats])[0]
        marchand = tirer_une_fois(cat)
        ville = alea.choice(VILLES_VACANCES) if d.month in (7, 8) else alea.choice(["LYON", "VILLEURBANNE", "LYON"])
        compte = COURANT if alea.random() < 0.6 else JOINT
        ajouter(d, compte, "Retrait", alea.uniform(8, 120), cat, marchand, carte(compte, d, marchand, ville))
    # Retraits au distributeur.
    if alea.random() < 2.2 / 30.4:
        montant = alea.choice([20, 40, 50, 60, 100])
        if alea.random() < 0.5:
            ajouter(d, COURANT, "Retrait", montant, "Espèces", "DAB",
                    f"RETRAIT DAB {d:%d/%m} {alea.choice(['LYON BELLECOUR', 'LYON PART DIEU', 'VILLEURBANNE'])}")
        else:
            ajouter(d, JOINT, "Retrait", montant, "Espèces", "DAB",
                    f"RETRAIT DAB SG {d:%d/%m} {alea.randint(8, 20):02d}H{alea.randint(0, 59):02d} LYON")
    # Le mois : prélèvements, salaire, loyer, épargne.
    if d.day == 1:
        ajouter(d, COURANT, "Retrait", 780.0, "Logement", "REGIE FONCIA",
                f"VIR SEPA EMIS VERS REGIE FONCIA LYON MOTIF LOYER {d:%m%Y} REF {alea.randint(10**6, 10**7)}")
    if d.day == 3:
        ajouter(d, COURANT, "Retrait", 65.0, "Transports", "TCL SYTRAL", prlv(d, "TCL SYTRAL MOBILITES"))
    if d.day == 5:
        ajouter(d, COURANT, "Retrait", alea.uniform(70, 110), "Énergie", "TOTALENERGIES ELECTRICITE",
                prlv(d, "TOTALENERGIES ELECTRICITE ET GAZ FRANCE"))
    if d.day == 8:
        ajouter(d, COURANT, "Retrait", 23.99, "Téléphonie", "SFR", prlv(d, "SFR"))
    if d.day == 9:
        ajouter(d, JOINT, "Retrait", 34.99, "Téléphonie", "BOUYGUES TELECOM", prlv(d, "BOUYGUES TELECOM"))
    if d.day == 10:
        ajouter(d, COURANT, "Retrait", 54.10, "Assurances", "MACIF", prlv(d, "MACIF"))
    if d.day == 12 and d.month % 3 == 1:
        ajouter(d, COURANT, "Retrait", alea.uniform(90, 130), "Énergie", "EAU DU GRAND LYON", prlv(d, "EAU DU GRAND LYON"))
    if d.day == 15 and d.month <= 10:
        ajouter(d, COURANT, "Retrait", 212.0, "Impôts", "DGFIP", prlv(d, "DIRECTION GENERALE DES FINANCES PUBLIQUES"))
    if d.day == 16:
        ajouter(d, JOINT, "Retrait", 310.0, "Enfants", "CRECHE LES PETITS LOUPS", prlv(d, "CRECHE LES PETITS LOUPS"))
    if d.day == 18:
        ajouter(d, COURANT, "Retrait", 11.99, "Loisirs", "DEEZER", f"CARTE X4821 {d:%d/%m} DEEZER PARIS"
                if alea.random() < 0.3 else f"PAIEMENT CB {d:%d%m} PARIS DEEZER CARTE 0{alea.randint(10**6, 10**7)}")
    if d.day == 20 and d.month not in (7, 8):
        ajouter(d, JOINT, "Retrait", alea.uniform(40, 80), "Enfants", "CANTINE MAIRIE DE LYON",
                prlv(d, "MAIRIE DE LYON RESTAURATION SCOLAIRE"))
    if d.day == 26:
        ajouter(d, COURANT, "Dépôt", alea.uniform(2480, 2620), "Revenus", "ACOME LOGISTIQUE",
                f"VIR SEPA RECU /DE ACOME LOGISTIQUE /MOTIF SALAIRE {d:%m %Y} /REF {alea.randint(10**7, 10**8)}")
    if d.day == 5:
        ajouter(d, JOINT, "Dépôt", 184.32, "Revenus", "CAF DU RHONE", f"VIR SEPA RECU /DE CAF DU RHONE /MOTIF {alea.randint(10**6, 10**7)} PRESTATIONS")
    if d.day == 27:
        ajouter(d, COURANT, "Retrait", 200.0, "Épargne", "LDDS", f"VIR SEPA EMIS VERS LDDS {alea.randint(10**7, 10**8)}")
        ajouter(d, LIVRET, "Dépôt", 200.0, "Épargne", "LDDS", "VIR INST RECU DE M OU MME DURAND")
    # Santé : consultations et remboursements.
    if alea.random() < 1.0 / 30.4:
        ajouter(d, COURANT, "Dépôt", alea.uniform(8, 40), "Santé", "CPAM RHONE",
                f"VIR SEPA RECU /DE CPAM DU RHONE /MOTIF REMBT SOINS {d:%d%m%y}")
    if alea.random() < 0.8 / 30.4:
        ajouter(d, COURANT, "Dépôt", alea.uniform(5, 35), "Santé", "HARMONIE MUTUELLE",
                f"VIR SEPA RECU /DE HARMONIE MUTUELLE /MOTIF REMB {alea.randint(10**6, 10**7)}")
    # Chèques : émis (la nounou, le médecin) sans un mot du bénéficiaire ; remises de chèques.
    if alea.random() < 1.0 / 30.4:
        cat, montant, qui = alea.choice([("Enfants", 120.0, "NOUNOU"), ("Santé", 26.5, "MEDECIN"),
                                         ("Cadeaux", 50.0, "ANNIVERSAIRE"), ("Enfants", 85.0, "CLUB DE FOOT")])
        ajouter(d, COURANT, "Retrait", montant, cat, f"CHEQUE {qui}", f"CHEQUE N {alea.randint(10**6, 10**7)}")
    if alea.random() < 0.35 / 30.4:
        ajouter(d, COURANT, "Dépôt", alea.choice([30.0, 50.0, 100.0]), "Cadeaux", "REMISE CHEQUE",
                f"REMISE CHEQUE {alea.randint(10**6, 10**7)}")
    # Virements instantanés entre amis : un repas partagé, un cadeau commun.
    if alea.random() < 0.9 / 30.4:
        ami = alea.choice(["CAMILLE MOREAU", "THOMAS BERNARD", "LEA PETIT", "HUGO GIRARD", "SARAH LAMBERT"])
        cat = alea.choice(["Restauration", "Restauration", "Cadeaux", "Loisirs"])
        if alea.random() < 0.5:
            ajouter(d, COURANT, "Retrait", alea.uniform(10, 60), cat, ami, f"VIR INST EMIS VERS {ami}")
        else:
            ajouter(d, JOINT, "Dépôt", alea.uniform(10, 60), cat, ami, f"VIR INST RECU DE {ami}")

print("date;compte;type;montant;categorie;marchand;details")
for l in lignes:
    print(";".join(l))
