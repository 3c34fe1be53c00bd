# TarnwickWol: Wake-on-LAN for PowerShell, on the Tarnwick.Wol assembly that
# the manifest loads (RequiredAssemblies), and through it on the tarnwick-wol
# native library in runtimes/RID/native/ beside it.
Set-StrictMode -Version 3.0

# Windows writes MAC addresses with hyphens (Get-NetAdapter, Get-NetNeighbor,
# getmac); the library takes ':' or no separator. Exactly that form is
# rewritten with colons; anything else goes to the library as it is, which
# judges it in its own words.
function ConvertTo-LibraryMac([string] $Text) {
    if ($Text -match '^[0-9A-Fa-f]{2}(-[0-9A-Fa-f]{2}){5}$') {
        return $Text -replace '-', ':'
    }
    return $Text
}

# PowerShell reads a MAC address of digits only, such as 001122334466, as a
# number. Alone as an argument it still reaches a [string] parameter as it
# was typed, but in a list (00-11-22-33-44-55, 001122334466), from a
# variable or from the pipeline it comes as the number, 1122334466, whose
# leading zeros are gone. So a number goes on only if it reads as the twelve
# hex digits of a MAC address; any other is refused, asking for quotes: on
# the command line before anything is sent, from the pipeline as an error
# for that object. Everything else goes on as it is.
class TarnwickWolMacAddressAttribute : System.Management.Automation.ArgumentTransformationAttribute {
    [object] Transform([System.Management.Automation.EngineIntrinsics] $EngineIntrinsics, [object] $InputData) {
        if ($InputData -isnot [System.Collections.IList]) {
            # Cast here: passed on, the number would lose the text typed.
            return [TarnwickWolMacAddressAttribute]::FromNumber($InputData, [string] $InputData)
        }
        $items = [object[]]::new($InputData.Count)
        for ($i = 0; $i -lt $items.Length; $i++) {
            $items[$i] = [TarnwickWolMacAddressAttribute]::FromNumber($InputData[$i], [string] $InputData[$i])
        }
        return $items
    }

    # The item, or for a number its text (as typed, where PowerShell kept it).
    static [object] FromNumber([object] $Item, [string] $Text) {
        if ($null -eq $Item) {
            return $Item
        }
        $code = [type]::GetTypeCode($Item.GetType())
        if (($code -lt [System.TypeCode]::SByte -or $code -gt [System.TypeCode]::Decimal) -and
            $Item -isnot [bigint]) {
            return $Item
        }
        if ($Text -notmatch '^[0-9A-Fa-f]{12}$') {
            throw [System.Management.Automation.ArgumentTransformationMetadataException]::new(
                "PowerShell read the MAC address $Text as a number, without its leading zeros: " +
                "write a MAC address of digits only in quotes, such as '001122334466'.")
        }
        return $Text
    }
}

# An empty or blank Port, such as a CSV file's empty cell, or none at all
# ($null) means no port given: the default, as without the column.
class TarnwickWolPortAttribute : System.Management.Automation.ArgumentTransformationAttribute {
    [object] Transform([System.Management.Automation.EngineIntrinsics] $EngineIntrinsics, [object] $InputData) {
        if ($null -eq $InputData -or ($InputData -is [string] -and [string]::IsNullOrWhiteSpace($InputData))) {
            return [Tarnwick.Wol.WakeOnLan]::DefaultPort
        }
        return $InputData
    }
}

# Calls into the assembly. An exception caught in a function, even by its
# own try/catch, also lands in the -ErrorVariable of the command that runs
# it, beside the error record that the command writes; one caught in a class
# method does not. So a refused address gives exactly one error record.
class TarnwickWolCall {
    # Send's exception, or $null once the packet was sent.
    static [System.Exception] Send([string] $Mac, [string] $Address, [int] $Port) {
        try {
            [Tarnwick.Wol.WakeOnLan]::Send($Mac, $Address, $Port)
            return $null
        } catch {
            return [TarnwickWolCall]::Unwrap($_.Exception)
        }
    }

    # The packet (byte[]), or CreatePacket's exception.
    static [object] CreatePacket([string] $Mac) {
        try {
            return [Tarnwick.Wol.WakeOnLan]::CreatePacket($Mac)
        } catch {
            return [TarnwickWolCall]::Unwrap($_.Exception)
        }
    }

    # The assembly's exception, without PowerShell's MethodInvocationException
    # around it.
    static [System.Exception] Unwrap([System.Exception] $Exception) {
        while ($Exception -is [System.Management.Automation.MethodInvocationException] -and
            $null -ne $Exception.InnerException) {
            $Exception = $Exception.InnerException
        }
        return $Exception
    }
}

# A non-terminating error for one input, whose message is the library's.
function New-WakeOnLanError([System.Exception] $Exception, [object] $Target) {
    $id, $category = switch ($Exception) {
        { $_ -is [System.ArgumentException] -and $_.ParamName -eq 'macAddress' } {
            'InvalidMacAddress', 'InvalidArgument'; break
        }
        { $_ -is [System.ArgumentException] -and $_.ParamName -eq 'broadcastAddress' } {
            'InvalidBroadcastAddress', 'InvalidArgument'; break
        }
        { $_ -is [System.ArgumentException] } { 'InvalidArgument', 'InvalidArgument'; break }
        { $_ -is [Tarnwick.Wol.WakeOnLanException] } { 'SendFailed', 'ConnectionError'; break }
        default { 'WakeOnLanFailed', 'NotSpecified' }
    }
    return [System.Management.Automation.ErrorRecord]::new(
        $Exception, $id, [System.Management.Automation.ErrorCategory]::$category, $Target)
}

function Send-WakeOnLan {
    <#
    .SYNOPSIS
    Wakes computers over the network by Wake-on-LAN.

    .DESCRIPTION
    Sends the Wake-on-LAN magic packet for each MAC address as one UDP
    datagram over IPv4: six 0xFF bytes, then the six bytes of the address
    sixteen times. A computer whose network adapter has Wake-on-LAN turned on
    starts when the packet reaches it.

    MAC addresses come as arguments or from the pipeline, as strings or as
    objects with a MacAddress property, such as the rows of a CSV file read
    by Import-Csv. An object's BroadcastAddress and Port properties (a CSV
    file's columns) give its own address and port where -BroadcastAddress or
    -Port is not given: a parameter given on the command line applies to
    every object. A cell that is empty or blank means none given, as a
    missing column does.

    A MAC address is written AA:BB:CC:DD:EE:FF, AA-BB-CC-DD-EE-FF or
    AABBCCDDEEFF, in any mix of upper and lower case. Quote one of digits
    only, as in '001122334466': PowerShell reads it as a number, which in a
    list or a variable has lost its leading zeros (1122334466), and a number
    that does not read as twelve hex digits is refused.

    Without -BroadcastAddress the packet goes to 255.255.255.255, the
    broadcast of the network this computer is on; a router does not pass it
    on. To wake a computer on another network, name that network's broadcast
    address, such as 192.168.1.255.

    Each wake-up that was sent is written to the pipeline as one object with
    the MacAddress, BroadcastAddress and Port it went to. A MAC address that
    cannot be used is a non-terminating error whose message is the native
    library's own (such as "mac contains non-hex characters"), and the
    others are still sent. -WhatIf shows what would be sent and sends
    nothing.

    .PARAMETER MacAddress
    The MAC address of each computer to wake. Accepts pipeline input, by
    value and by the property name MacAddress (or Mac, PhysicalAddress,
    LinkLayerAddress). Quote a MAC address of digits only, such as
    '001122334466'.

    .PARAMETER BroadcastAddress
    The IPv4 address to send to, in dotted-quad form; by default
    255.255.255.255. Given on the command line, it applies to every MAC
    address, from the pipeline too; without it, each object's
    BroadcastAddress property, if not empty, is used for that object.

    .PARAMETER Port
    The UDP port to send to, from 1 to 65535; by default 9 (discard), which
    most adapters listen on. Some expect 7 (echo). Given on the command
    line, it applies to every MAC address, from the pipeline too; without
    it, each object's Port property, if not empty, is used for that object.

    .INPUTS
    System.String
    A MAC address.

    System.Management.Automation.PSObject
    An object with a MacAddress property, and optionally BroadcastAddress and
    Port properties.

    .OUTPUTS
    TarnwickWol.WakeOnLanResult
    One object per wake-up sent: MacAddress, BroadcastAddress and Port.

    .EXAMPLE
    Send-WakeOnLan -MacAddress 00:11:22:33:44:55

    Wakes the computer with that MAC address on this computer's network.

    .EXAMPLE
    Send-WakeOnLan 00-11-22-33-44-55, '001122334466' -BroadcastAddress 192.168.1.255 -Port 7

    Wakes two computers on the network 192.168.1.0/24, on UDP port 7. The
    second address, of digits only, is quoted: in a list PowerShell would
    read it as the number 1122334466.

    .EXAMPLE
    Import-Csv machines.csv | Send-WakeOnLan -BroadcastAddress 192.168.1.255

    Wakes every computer of a CSV file with a MacAddress column on the
    network 192.168.1.0/24: -BroadcastAddress applies to every row, so a
    BroadcastAddress column would not be read. A Port column gives each row
    its port; without one, or in a row whose cell is empty, the port is 9.

    .EXAMPLE
    Get-Content macs.txt | Send-WakeOnLan -WhatIf

    Shows, for each MAC address in the file, what would be sent, and sends
    nothing.

    .EXAMPLE
    Send-WakeOnLan $macs -ErrorVariable failed -ErrorAction SilentlyContinue
    $failed | ForEach-Object { "$($_.TargetObject): $($_.Exception.Message)" }

    Sends what can be sent, then lists each MAC address that could not be
    used, with the library's reason.

    .LINK
    Get-WakeOnLanPacket

    .LINK
    about_TarnwickWol
    #>
    [CmdletBinding(SupportsShouldProcess, ConfirmImpact = 'Low')]
    [OutputType('TarnwickWol.WakeOnLanResult')]
    param(
        [Parameter(Mandatory, Position = 0, ValueFromPipeline, ValueFromPipelineByPropertyName)]
        [Alias('Mac', 'PhysicalAddress', 'LinkLayerAddress')]
        [TarnwickWolMacAddressAttribute()]
        [string[]] $MacAddress,

        [Parameter(Position = 1, ValueFromPipelineByPropertyName)]
        [AllowEmptyString()]
        [AllowNull()]
        [string] $BroadcastAddress,

        [Parameter(Position = 2, ValueFromPipelineByPropertyName)]
        [ValidateRange(1, 65535)]
        [TarnwickWolPortAttribute()]
        [int] $Port = [Tarnwick.Wol.WakeOnLan]::DefaultPort
    )

    process {
        $address = if ([string]::IsNullOrWhiteSpace($BroadcastAddress)) {
            [Tarnwick.Wol.WakeOnLan]::DefaultBroadcastAddress
        } else {
            $BroadcastAddress
        }
        foreach ($mac in $MacAddress) {
            if (-not $PSCmdlet.ShouldProcess("$mac via ${address}:$Port", 'Send Wake-on-LAN magic packet')) {
                continue
            }
            $failure = [TarnwickWolCall]::Send((ConvertTo-LibraryMac $mac), $address, $Port)
            if ($null -ne $failure) {
                $PSCmdlet.WriteError((New-WakeOnLanError $failure $mac))
                continue
            }
            [PSCustomObject]@{
                PSTypeName       = 'TarnwickWol.WakeOnLanResult'
                MacAddress       = $mac
                BroadcastAddress = $address
                Port             = $Port
            }
        }
    }
}

function Get-WakeOnLanPacket {
    <#
    .SYNOPSIS
    Returns the Wake-on-LAN magic packet for a MAC address.

    .DESCRIPTION
    Builds the 102 bytes that Send-WakeOnLan sends for a MAC address: six
    0xFF bytes, then the six bytes of the address sixteen times. Each MAC
    address gives one byte array (byte[]), for sending by other means or for
    checking what a capture shows. A MAC address that cannot be used is a
    non-terminating error whose message is the native library's own.

    .PARAMETER MacAddress
    The MAC address: AA:BB:CC:DD:EE:FF, AA-BB-CC-DD-EE-FF or AABBCCDDEEFF.
    Accepts pipeline input, by value and by property name. Quote a MAC
    address of digits only, such as '001122334466'.

    .INPUTS
    System.String

    .OUTPUTS
    System.Byte[]

    .EXAMPLE
    $packet = Get-WakeOnLanPacket 00:11:22:33:44:55
    $packet.Length

    102

    .EXAMPLE
    Get-WakeOnLanPacket 00:11:22:33:44:55 | Format-Hex

    Shows the packet's bytes.

    .LINK
    Send-WakeOnLan
    #>
    [CmdletBinding()]
    [OutputType([byte[]])]
    param(
        [Parameter(Mandatory, Position = 0, ValueFromPipeline, ValueFromPipelineByPropertyName)]
        [Alias('Mac', 'PhysicalAddress', 'LinkLayerAddress')]
        [TarnwickWolMacAddressAttribute()]
        [string[]] $MacAddress
    )

    process {
        foreach ($mac in $MacAddress) {
            $packet = [TarnwickWolCall]::CreatePacket((ConvertTo-LibraryMac $mac))
            if ($packet -is [System.Exception]) {
                $PSCmdlet.WriteError((New-WakeOnLanError $packet $mac))
                continue
            }
            # One array per address, not its 102 bytes one by one.
            $PSCmdlet.WriteObject($packet, $false)
        }
    }
}

Export-ModuleMember -Function Send-WakeOnLan, Get-WakeOnLanPacket
